#include "component/module_lock.h"

#include "quillform/win32.h"

namespace {

LONG volatile lockCount = 0;

}  // namespace

void ModuleLock() noexcept {
    InterlockedIncrement(&lockCount);
}
void ModuleUnlock() noexcept {
    InterlockedDecrement(&lockCount);
}
LONG ModuleLockCount() noexcept {
    return __atomic_load_n(&lockCount, __ATOMIC_SEQ_CST);
}
