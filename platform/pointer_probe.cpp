// IsBadReadPtr and IsBadWritePtr.
//
// The platform answers these by touching the memory under a structured
// exception handler. A Linux equivalent would be a SIGSEGV handler, which is
// process-wide, fights with the host's (and the sanitizers') own handlers and
// cannot be made safe for concurrent callers. Instead the memory is copied
// with process_vm_readv on our own process, which reports EFAULT for memory
// that cannot be read and never faults. Access rights are per page, so one
// byte per page of the range is enough, and many pages go in one call.
//
// A write probe copies the bytes read back into place with process_vm_writev,
// which fails with EFAULT on memory that is not writable. Like the platform's
// own probe this is not atomic: a write that another thread makes to the same
// byte between the read and the write-back is lost.
//
// Where the calls are not available (ENOSYS, or EPERM under a seccomp policy
// that forbids them) nothing can be told, and any non-null pointer is
// accepted: the answer that never refuses memory that is fine.
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "quillform/win32.h"

namespace {

enum class Access { Read, Write };

std::atomic<bool> probeUnavailable{false};

std::uintptr_t pageSize() {
    static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

enum class Verdict { Fine, Bad, Unknown };

Verdict verdictOf(ssize_t done, std::size_t wanted) {
    if (done == static_cast<ssize_t>(wanted)) return Verdict::Fine;
    if (done >= 0 || errno == EFAULT) return Verdict::Bad;  // a short copy stops at a bad page
    if (errno == ENOSYS || errno == EPERM) probeUnavailable.store(true, std::memory_order_relaxed);
    return Verdict::Unknown;
}

// Probes one byte in each page of [first, last].
Verdict probe(std::uintptr_t first, std::uintptr_t last, Access access) {
    constexpr std::size_t kBatch = 64;
    const std::uintptr_t mask = ~(pageSize() - 1);
    const pid_t self = getpid();
    std::uintptr_t addr = first;
    bool more = true;
    while (more) {
        unsigned char bytes[kBatch];
        iovec local[kBatch], remote[kBatch];
        std::size_t n = 0;
        while (more && n < kBatch) {
            local[n] = {&bytes[n], 1};
            remote[n] = {reinterpret_cast<void*>(addr), 1};
            ++n;
            more = (addr & mask) != (last & mask);
            addr = (addr & mask) + pageSize();
        }
        Verdict v = verdictOf(process_vm_readv(self, local, n, remote, n, 0), n);
        if (v == Verdict::Fine && access == Access::Write)
            v = verdictOf(process_vm_writev(self, local, n, remote, n, 0), n);
        if (v != Verdict::Fine) return v;
    }
    return Verdict::Fine;
}

BOOL isBad(const void* lp, UINT_PTR ucb, Access access) {
    if (ucb == 0) return FALSE;
    if (!lp) return TRUE;
    const auto first = reinterpret_cast<std::uintptr_t>(lp);
    std::uintptr_t last;
    if (__builtin_add_overflow(first, ucb - 1, &last)) return TRUE;
    if (probeUnavailable.load(std::memory_order_relaxed)) return FALSE;
    return probe(first, last, access) == Verdict::Bad;
}

}  // namespace

extern "C" {

BOOL IsBadReadPtr(const void* lp, UINT_PTR ucb) {
    return isBad(lp, ucb, Access::Read);
}

BOOL IsBadWritePtr(LPVOID lp, UINT_PTR ucb) {
    return isBad(lp, ucb, Access::Write);
}

}  // extern "C"
