#include "xmodem/Waits.h"

#include "platform/clock.h"

namespace xmodem {

CPollingWait::CPollingWait(std::uint32_t dwLimit) : m_dwStart(platform::timeGetTime()), m_dwLimit(dwLimit) {}

bool CPollingWait::TimeIsUp() const {
  const std::uint32_t dwElapsed = platform::timeGetTime() - m_dwStart;
  return dwElapsed > m_dwLimit;
}

bool CCanRun::Cancelled() {
  m_nCount = m_bLastWasCan ? m_nCount + 1 : 1;
  if (m_nCount >= 2) return true;
  m_bLastWasCan = true;
  return false;
}

}  // namespace xmodem
