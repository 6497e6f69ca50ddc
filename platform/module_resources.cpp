// The registry of module resources: which tables each module handed over.
//
// Tables are registered and withdrawn rarely (when a module is loaded and
// unloaded) and looked up often, from any thread. Lookups take no lock: each
// registration lives in a fixed slot whose fields are atomic, and a sequence
// number, odd while a writer changes the slot, tells a reader to read again.
// Writers serialise on a mutex. The tables themselves are constant data of the
// modules that registered them.
#include <atomic>
#include <mutex>

#include "module_resource_lookup.h"

namespace {

using qf::platform::RegisteredResources;

constexpr std::size_t kMaxModules = 64;

struct Slot {
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<HMODULE> module{nullptr};
    std::atomic<const QF_STRING_RESOURCE*> strings{nullptr};
    std::atomic<UINT> stringCount{0};
    std::atomic<bool> stringsSorted{false};
    std::atomic<const QF_BINARY_RESOURCE*> binaries{nullptr};
    std::atomic<UINT> binaryCount{0};
};

Slot gSlots[kMaxModules];
std::mutex gWriters;

// Writers hold gWriters. Each field is stored with release order, so a reader
// that sees a new value also sees the odd sequence number stored before it.
void writeSlot(Slot& slot, HMODULE module, const RegisteredResources& r) {
    const std::uint32_t s = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(s + 1, std::memory_order_relaxed);
    slot.module.store(module, std::memory_order_release);
    slot.strings.store(r.strings, std::memory_order_release);
    slot.stringCount.store(r.stringCount, std::memory_order_release);
    slot.stringsSorted.store(r.stringsSorted, std::memory_order_release);
    slot.binaries.store(r.binaries, std::memory_order_release);
    slot.binaryCount.store(r.binaryCount, std::memory_order_release);
    slot.sequence.store(s + 2, std::memory_order_release);
}

bool sortedById(const QF_STRING_RESOURCE* table, UINT count) {
    for (UINT i = 1; i < count; ++i)
        if (table[i - 1].id >= table[i].id) return false;
    return true;
}

}  // namespace

namespace qf::platform {

bool findModuleResources(HMODULE module, RegisteredResources& found) {
    if (!module) module = GetModuleHandleA(nullptr);
    for (Slot& slot : gSlots) {
        for (;;) {
            const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
            if (before & 1) continue;  // a writer is changing this slot
            const HMODULE m = slot.module.load(std::memory_order_acquire);
            RegisteredResources r{slot.strings.load(std::memory_order_acquire),
                                  slot.stringCount.load(std::memory_order_acquire),
                                  slot.stringsSorted.load(std::memory_order_acquire),
                                  slot.binaries.load(std::memory_order_acquire),
                                  slot.binaryCount.load(std::memory_order_acquire)};
            if (slot.sequence.load(std::memory_order_relaxed) != before) continue;
            if (m != module) break;
            found = r;
            return true;
        }
    }
    return false;
}

}  // namespace qf::platform

BOOL QfRegisterModuleResources(HMODULE module, const QF_MODULE_RESOURCES* resources) {
    if (!module || !resources || (!resources->strings && resources->stringCount) ||
        (!resources->binaries && resources->binaryCount)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RegisteredResources r{resources->strings, resources->stringCount,
                                sortedById(resources->strings, resources->stringCount),
                                resources->binaries, resources->binaryCount};

    std::lock_guard<std::mutex> lock(gWriters);
    Slot* target = nullptr;
    for (Slot& slot : gSlots) {
        const HMODULE m = slot.module.load(std::memory_order_relaxed);
        if (m == module) {
            target = &slot;  // a module registering again replaces its tables
            break;
        }
        if (!m && !target) target = &slot;
    }
    if (!target) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    writeSlot(*target, module, r);
    return TRUE;
}

void QfUnregisterModuleResources(HMODULE module) {
    if (!module) return;
    std::lock_guard<std::mutex> lock(gWriters);
    for (Slot& slot : gSlots)
        if (slot.module.load(std::memory_order_relaxed) == module) writeSlot(slot, nullptr, {});
}

BOOL QfRegisterStringTable(HMODULE module, const QF_STRING_RESOURCE* table, UINT count) {
    const QF_MODULE_RESOURCES resources{table, count, nullptr, 0};
    return QfRegisterModuleResources(module, &resources);
}

void QfUnregisterStringTable(HMODULE module) {
    QfUnregisterModuleResources(module);
}
