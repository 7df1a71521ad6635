#include "xmodem/Waits.h"

#include "platform/clock.h"
#include "platform/input_wait.h"

namespace xmodem {

// The clock is read with the wait's limit, so that the port below may sleep until the limit
// while nothing arrives (platform/input_wait.h).
CPollingWait::CPollingWait(std::uint32_t dwLimit)
    : m_dwStart(platform::timeGetTimeForWait(dwLimit)), m_dwLimit(dwLimit) {}

CPollingWait::CPollingWait(std::uint32_t dwStart, std::uint32_t dwLimit) : m_dwStart(dwStart), m_dwLimit(dwLimit) {
  platform::NoteWaitLimit(dwStart, dwLimit);
}

bool CPollingWait::TimeIsUp() const {
  const std::uint32_t dwElapsed = platform::timeGetTimeForWait(m_dwStart, m_dwLimit) - m_dwStart;
  return dwElapsed > m_dwLimit;
}

bool CCanRun::Cancelled() {
  m_nCount = m_bLastWasCan ? m_nCount + 1 : 1;
  if (m_nCount >= 2) return true;
  m_bLastWasCan = true;
  return false;
}

}  // namespace xmodem
