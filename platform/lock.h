// The recursive lock the port object takes around each of its operations.
#pragma once

#include <mutex>

namespace platform {

// A recursive mutual-exclusion lock: the thread that holds it may take it again.
class CCriticalSection {
public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

private:
  std::recursive_mutex m_mutex;
};

// Holds a CCriticalSection for the life of a scope.
class CSingleLock {
public:
  explicit CSingleLock(CCriticalSection* pSection) : m_pSection(pSection) { m_pSection->Lock(); }
  ~CSingleLock() { m_pSection->Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

private:
  CCriticalSection* m_pSection;
};

}  // namespace platform
