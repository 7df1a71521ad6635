// The ports on Windows: the COM devices the system knows by name (its DOS device names).
#include <algorithm>
#include <cwctype>
#include <optional>
#include <vector>

#include "platform/ports.h"
#include "platform/win32/win32_api.h"

namespace platform {
namespace {

// The number of a name "COMn" (any case), or nothing for every other name.
std::optional<unsigned long> ComNumber(const std::wstring& name) {
  if (name.size() < 4 || name.size() > 8 || std::towupper(name[0]) != L'C' ||
      std::towupper(name[1]) != L'O' || std::towupper(name[2]) != L'M') {
    return std::nullopt;
  }
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(name[i] - L'0');
  }
  return number;
}

// A list of NUL-terminated names from QueryDosDeviceW, ended by an empty one.
std::vector<std::wstring> SplitNameList(const std::vector<wchar_t>& buffer, ::DWORD length) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start < length && buffer[start] != L'\0') {
    std::size_t end = start;
    while (end < length && buffer[end] != L'\0') ++end;
    names.emplace_back(buffer.data() + start, end - start);
    start = end + 1;
  }
  return names;
}

// What QueryDosDeviceW says for `name` (null: every name), growing the buffer as it asks.
std::optional<std::vector<std::wstring>> QueryDosDevices(const wchar_t* name) {
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const ::DWORD length = ::QueryDosDeviceW(name, buffer.data(), static_cast<::DWORD>(buffer.size()));
    if (length > 0) return SplitNameList(buffer, length);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= (1u << 22)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string PortMapDirectory() { return {}; }

std::vector<KnownPort> ListKnownPorts() {
  std::vector<std::pair<unsigned long, KnownPort>> found;
  const auto names = QueryDosDevices(nullptr);
  if (!names) return {};
  for (const std::wstring& name : *names) {
    const std::optional<unsigned long> number = ComNumber(name);
    if (!number) continue;
    const auto targets = QueryDosDevices(name.c_str());
    const std::string device = targets && !targets->empty() ? WideToCodePage(targets->front()) : std::string();
    std::wstring upper = name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    found.push_back({*number, KnownPort{WideToCodePage(upper), device, true}});
  }
  // By number, as the port list shows them: COM2 before COM10.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KnownPort> ports;
  for (auto& [number, port] : found) ports.push_back(std::move(port));
  return ports;
}

}  // namespace platform
