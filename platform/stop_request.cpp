// The part of the stop requests common to every system: what a request notes, and how the
// handler ends the process when it must. The handler's side uses only lock-free atomics and
// fixed buffers filled before they are published.
#include "platform/stop_request.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/stop_request_backend.h"

namespace platform {
namespace {

using PathChar = std::filesystem::path::value_type;

// The kinds of the requests as they come, in a ring: a taker that falls this far behind loses
// the oldest, which are of no more use to pass on than the newest.
constexpr int kRingSize = 64;
std::array<std::atomic<int>, kRingSize> g_kinds{};
std::atomic<int> g_count{0};  // requests since noting began
int g_taken = 0;              // of them, taken by TakeStopRequests (the program's thread only)
std::atomic<int> g_first{0};  // the first one's kind + 1; 0: none yet
std::atomic<int> g_endFrom{0};
std::atomic<bool> g_noting{false};
static_assert(std::atomic<int>::is_always_lock_free);

// The last words, in two buffers: the program fills the one not in use, then publishes it, so
// the handler never reads one half written.
constexpr std::size_t kWordsSize = 1024;
struct WordsBuffer {
  char toError[kWordsSize] = {};
  char toOutput[kWordsSize] = {};
  int exitStatus = 0;
};
std::array<WordsBuffer, 2> g_words;
std::atomic<int> g_wordsInUse{0};
LastWords g_wordsAsGiven;  // what SetLastWords was given last (the program's thread only)

// The leftovers: a path each, published by its order number (0: a free slot).
constexpr int kLeftoverSlots = 32;
constexpr std::size_t kPathSize = 1024;
std::array<std::array<PathChar, kPathSize>, kLeftoverSlots> g_leftovers{};
std::array<std::atomic<int>, kLeftoverSlots> g_leftoverOrder{};
int g_nextOrder = 1;

void CopyText(char (&buffer)[kWordsSize], const std::string& text) {
  const std::size_t n = std::min(text.size(), kWordsSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Removes the leftovers newest first.
void RemoveLeftovers() {
  int below = INT32_MAX;
  for (;;) {
    int newest = -1;
    int newestOrder = 0;
    for (int i = 0; i < kLeftoverSlots; ++i) {
      const int order = g_leftoverOrder[i].load();
      if (order != 0 && order < below && order > newestOrder) {
        newest = i;
        newestOrder = order;
      }
    }
    if (newest < 0) return;
    stop_backend::RemovePath(g_leftovers[newest].data());
    below = newestOrder;
  }
}

[[noreturn]] void EndNow(StopKind kind) {
  const WordsBuffer& words = g_words[g_wordsInUse.load()];
  stop_backend::WriteToError(words.toError);
  stop_backend::WriteToOutput(words.toOutput);
  RemoveLeftovers();
  stop_backend::EndProcess(words.exitStatus != 0 ? words.exitStatus : ExitStatusFor(kind));
}

}  // namespace

int ExitStatusFor(StopKind kind) {
  switch (kind) {
    case StopKind::Interrupt: return 130;
    case StopKind::Terminate: return 143;
    case StopKind::HangUp: return 129;
  }
  return 130;
}

void HandleStopRequest(StopKind kind) {
  const int n = g_count.fetch_add(1) + 1;
  g_kinds[(n - 1) % kRingSize].store(static_cast<int>(kind));
  int none = 0;
  g_first.compare_exchange_strong(none, static_cast<int>(kind) + 1);
  const int from = g_endFrom.load();
  if (from != 0 && n >= from) EndNow(kind);
}

void NoteStopRequests() {
  if (g_noting.exchange(true)) return;
  stop_backend::InstallHandlers();
}

void StopNotingStopRequests() {
  if (g_noting.exchange(false)) stop_backend::RemoveHandlers();
  g_endFrom = 0;
  g_count = 0;
  g_taken = 0;
  g_first = 0;
  SetLastWords({});
}

std::vector<StopKind> TakeStopRequests() {
  std::vector<StopKind> taken;
  const int count = g_count.load();
  g_taken = std::max(g_taken, count - kRingSize);
  for (; g_taken < count; ++g_taken) taken.push_back(static_cast<StopKind>(g_kinds[g_taken % kRingSize].load()));
  return taken;
}

std::optional<StopKind> FirstStopRequest() {
  const int first = g_first.load();
  if (first == 0) return std::nullopt;
  return static_cast<StopKind>(first - 1);
}

int StopRequestCount() { return g_count.load(); }

int EndAtOnceFrom(int nth) { return g_endFrom.exchange(std::max(nth, 0)); }

void EndAtOnce(StopKind kind) { EndNow(kind); }

void SetLastWords(const LastWords& words) {
  const int spare = 1 - g_wordsInUse.load();
  CopyText(g_words[spare].toError, words.toError);
  CopyText(g_words[spare].toOutput, words.toOutput);
  g_words[spare].exitStatus = words.exitStatus;
  g_wordsInUse = spare;
  g_wordsAsGiven = words;
}

LastWords CurrentLastWords() { return g_wordsAsGiven; }

LeftoverOnAbruptEnd::LeftoverOnAbruptEnd(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  if (text.size() >= kPathSize) return;  // no room: never cut short into another path
  for (int i = 0; i < kLeftoverSlots; ++i) {
    if (g_leftoverOrder[i].load() != 0) continue;
    std::copy(text.begin(), text.end(), g_leftovers[i].begin());
    g_leftovers[i][text.size()] = PathChar{};
    g_leftoverOrder[i] = g_nextOrder++;
    m_slot = i;
    return;
  }
}

void LeftoverOnAbruptEnd::Release() {
  if (m_slot < 0) return;
  g_leftoverOrder[m_slot] = 0;
  m_slot = -1;
}

}  // namespace platform
