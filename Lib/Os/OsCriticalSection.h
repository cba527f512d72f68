// Re-entrant critical section of the platform.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The owning thread may enter again; each successful enter() or tryEnter() needs its own leave()
// from that same thread.
class ZAMTA_KERNEL_API OsCriticalSection
{
public:
    OsCriticalSection();
    ~OsCriticalSection();
    OsCriticalSection(const OsCriticalSection&) = delete;
    OsCriticalSection& operator=(const OsCriticalSection&) = delete;

    void enter();
    bool tryEnter();
    void leave();

private:
    // Raw bytes let users of this header do without pthread.h; the constructor places the mutex
    // here.
    alignas(8) unsigned char storage_[48];
};

// Scope that holds a critical section.
class OsCriticalSectionHold
{
public:
    // Keeps a reference, so the section must outlive the hold.
    explicit OsCriticalSectionHold(OsCriticalSection& section) : section_(section) { section_.enter(); }
    ~OsCriticalSectionHold() { section_.leave(); }
    OsCriticalSectionHold(const OsCriticalSectionHold&) = delete;
    OsCriticalSectionHold& operator=(const OsCriticalSectionHold&) = delete;

private:
    OsCriticalSection& section_;
};
