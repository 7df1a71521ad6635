// Looks at the windows of the Wine session it runs in and sends them commands, for the smoke
// run of the desktop program (which runs in a process of its own):
//   window_probe wait TITLE SECONDS      a visible top-level window with that title appears;
//                                        prints its class, size, place and whether it is enabled
//   window_probe gone TITLE SECONDS      no such window is left
//   window_probe syscommand TITLE ID     posts WM_SYSCOMMAND with that command id
//   window_probe command TITLE ID        posts WM_COMMAND / BN_CLICKED for that control id
//   window_probe choose TITLE PATH       types PATH into a file dialog's name field, presses OK
// Exit status 0 when done, 1 when the wait ran out or the window is missing, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32_api.h"

namespace {

struct Search {
  std::wstring title;
  ::HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(::HWND hWnd, ::LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  wchar_t text[256] = {};
  ::GetWindowTextW(hWnd, text, 256);
  if (::IsWindowVisible(hWnd) && search->title == text) {
    search->found = hWnd;
    return FALSE;
  }
  return TRUE;
}

::HWND FindTopLevel(const std::wstring& title) {
  Search search{title};
  ::EnumWindows(MatchTitle, reinterpret_cast<::LPARAM>(&search));
  return search.found;
}

// Polls every 100 ms until the window is there (or gone), for at most `seconds`.
::HWND AwaitWindow(const std::wstring& title, double seconds, bool present) {
  for (double waited = 0; waited <= seconds; waited += 0.1) {
    ::HWND found = FindTopLevel(title);
    if ((found != nullptr) == present) return found != nullptr ? found : reinterpret_cast<::HWND>(1);
    ::Sleep(100);
  }
  return nullptr;
}

// The titles the smoke run asks for are plain ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: window_probe wait|gone|syscommand|command TITLE NUMBER\n", stderr);
    return 2;
  }
  const std::wstring verb = Wide(argv[1]);
  const std::wstring title = Wide(argv[2]);
  const double number = std::strtod(argv[3], nullptr);

  if (verb == L"wait" || verb == L"gone") {
    const bool present = verb == L"wait";
    ::HWND found = AwaitWindow(title, number, present);
    if (found == nullptr) {
      std::fprintf(stderr, "window_probe: %ls %ls: ran out after %g s\n", verb.c_str(), title.c_str(), number);
      return 1;
    }
    if (present) {
      wchar_t className[128] = {};
      ::GetClassNameW(found, className, 128);
      ::RECT rect{};
      ::GetWindowRect(found, &rect);
      std::printf("class=%ls width=%ld height=%ld left=%ld top=%ld enabled=%d\n", className, rect.right - rect.left,
                  rect.bottom - rect.top, rect.left, rect.top, ::IsWindowEnabled(found) ? 1 : 0);
    }
    return 0;
  }
  if (verb == L"choose") {
    ::HWND chooser = FindTopLevel(title);
    if (chooser == nullptr) {
      std::fprintf(stderr, "window_probe: no window %ls\n", title.c_str());
      return 1;
    }
    // The name field: cmb13 on Windows, edt1 in Wine's dialog.
    const std::wstring path = Wide(argv[3]);
    for (int field : {0x047C, 0x0480}) {
      if (::HWND edit = ::GetDlgItem(chooser, field)) ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<::LPARAM>(path.c_str()));
    }
    return ::PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0) ? 0 : 1;
  }
  if (verb == L"syscommand" || verb == L"command") {
    ::HWND target = FindTopLevel(title);
    if (target == nullptr) {
      std::fprintf(stderr, "window_probe: no window %ls\n", title.c_str());
      return 1;
    }
    const auto id = static_cast<::WPARAM>(number);
    const ::BOOL posted = verb == L"syscommand" ? ::PostMessageW(target, WM_SYSCOMMAND, id, 0)
                                                : ::PostMessageW(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return posted ? 0 : 1;
  }
  std::fputs("window_probe: unknown verb\n", stderr);
  return 2;
}
