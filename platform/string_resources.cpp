// String resources: the tables modules register for themselves, and
// LoadStringA/LoadStringW over them.
//
// Tables are registered and withdrawn rarely (when a module is loaded and
// unloaded) and looked up often, from any thread. Lookups take no lock: each
// registration lives in a fixed slot whose fields are atomic, and a sequence
// number, odd while a writer changes the slot, tells a reader to read again.
// Writers serialise on a mutex. The tables themselves are constant data of the
// modules that registered them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "resource_registry.h"

namespace {

constexpr std::size_t kMaxTables = 64;

struct Slot {
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<HMODULE> module{nullptr};
    std::atomic<const QF_STRING_RESOURCE*> table{nullptr};
    std::atomic<UINT> count{0};
    std::atomic<bool> sorted{false};
};

struct Registration {
    const QF_STRING_RESOURCE* table = nullptr;
    UINT count = 0;
    bool sorted = false;
};

Slot gSlots[kMaxTables];
std::mutex gWriters;

// Writers hold gWriters. Each field is stored with release order, so a reader
// that sees a new value also sees the odd sequence number stored before it.
void writeSlot(Slot& slot, HMODULE module, const Registration& r) {
    const std::uint32_t s = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(s + 1, std::memory_order_relaxed);
    slot.module.store(module, std::memory_order_release);
    slot.table.store(r.table, std::memory_order_release);
    slot.count.store(r.count, std::memory_order_release);
    slot.sorted.store(r.sorted, std::memory_order_release);
    slot.sequence.store(s + 2, std::memory_order_release);
}

bool findRegistration(HMODULE module, Registration& found) {
    for (Slot& slot : gSlots) {
        for (;;) {
            const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
            if (before & 1) continue;  // a writer is changing this slot
            const HMODULE m = slot.module.load(std::memory_order_acquire);
            Registration r{slot.table.load(std::memory_order_acquire),
                           slot.count.load(std::memory_order_acquire),
                           slot.sorted.load(std::memory_order_acquire)};
            if (slot.sequence.load(std::memory_order_relaxed) != before) continue;
            if (m != module) break;
            found = r;
            return true;
        }
    }
    return false;
}

const char* findText(const Registration& r, UINT id) {
    const QF_STRING_RESOURCE* end = r.table + r.count;
    if (r.sorted) {
        const auto* it = std::lower_bound(
            r.table, end, id, [](const QF_STRING_RESOURCE& e, UINT key) { return e.id < key; });
        return (it != end && it->id == id) ? it->text : nullptr;
    }
    const auto* it =
        std::find_if(r.table, end, [id](const QF_STRING_RESOURCE& e) { return e.id == id; });
    return it != end ? it->text : nullptr;
}

// The text of a string resource, or null with the last error set. As in a
// compiled string table, an empty string is no string.
const char* loadText(HINSTANCE hInstance, UINT id) {
    if (!hInstance) hInstance = GetModuleHandleA(nullptr);
    Registration r;
    if (!findRegistration(hInstance, r)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const char* text = findText(r, id);
    if (!text || !*text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return text;
}

}  // namespace

BOOL QfRegisterStringTable(HMODULE module, const QF_STRING_RESOURCE* table, UINT count) {
    if (!module || (!table && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Registration r{table, count, true};
    for (UINT i = 1; i < count; ++i)
        if (table[i - 1].id >= table[i].id) r.sorted = false;

    std::lock_guard<std::mutex> lock(gWriters);
    Slot* target = nullptr;
    for (Slot& slot : gSlots) {
        const HMODULE m = slot.module.load(std::memory_order_relaxed);
        if (m == module) {
            target = &slot;  // a module registering again replaces its table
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

void QfUnregisterStringTable(HMODULE module) {
    if (!module) return;
    std::lock_guard<std::mutex> lock(gWriters);
    for (Slot& slot : gSlots)
        if (slot.module.load(std::memory_order_relaxed) == module) writeSlot(slot, nullptr, {});
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = loadText(hInstance, uID);
    if (!text) {
        lpBuffer[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, text, n);
    lpBuffer[n] = '\0';
    return static_cast<int>(n);
}

// The read-only pointer form (cchBufferMax 0) is not provided: the tables hold
// ANSI text, not the wide resource it would point at.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = loadText(hInstance, uID);
    if (!text) {
        lpBuffer[0] = 0;
        return 0;
    }
    // Code page 1252 has one unit per byte, so cutting the bytes cuts the text.
    const int n =
        static_cast<int>(std::min(std::strlen(text), static_cast<std::size_t>(cchBufferMax - 1)));
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, n, lpBuffer, n);
    lpBuffer[n] = 0;
    return n;
}
