// A critical section and the scoped holder that leaves it on every path.
#pragma once

#include "quillform/win32.h"

class CriticalSection {
  public:
    CriticalSection() noexcept { InitializeCriticalSection(&section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&section); }
    void Enter() noexcept { EnterCriticalSection(&section); }
    void Leave() noexcept { LeaveCriticalSection(&section); }

  private:
    CRITICAL_SECTION section;
};

class CriticalSectionLock {
  public:
    explicit CriticalSectionLock(CriticalSection& section) noexcept : section(section) {
        section.Enter();
    }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    ~CriticalSectionLock() { section.Leave(); }

  private:
    CriticalSection& section;
};
