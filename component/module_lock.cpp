#include "component/module_lock.h"

#include "quillform/win32.h"

namespace qf {

namespace {

LONG volatile lockCount = 0;

}  // namespace

void lockModule() noexcept {
    InterlockedIncrement(&lockCount);
}
void unlockModule() noexcept {
    InterlockedDecrement(&lockCount);
}
LONG moduleLockCount() noexcept {
    return __atomic_load_n(&lockCount, __ATOMIC_SEQ_CST);
}

}  // namespace qf
