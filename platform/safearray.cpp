// SAFEARRAY: descriptors, data and elements.
//
// Memory layout of a descriptor allocated here (one block):
//
//   [16 hidden bytes][descriptor: 24 + 8 * cDims, rounded up to 16][data]
//                    ^ the SAFEARRAY*
//
// The hidden bytes are the platform's documented ones: the element VARTYPE as
// a DWORD at offset -4 (FADF_HAVEVARTYPE), the interface IID at -16
// (FADF_HAVEIID), the IRecordInfo* at -8 (FADF_RECORD). They are read only
// when fFeatures says they are there, so a descriptor that a client built in
// its own memory works with every function that does not free it.
//
// SafeArrayCreate, SafeArrayCreateVector and SafeArrayCopy put the data right
// after the descriptor, so creating, copying and destroying an array of
// numbers is one allocation, at most one memcpy and one free. Large blocks come
// from calloc, whose large blocks are fresh zero pages: a big array costs only
// the pages that are written. Small ones are cleared by hand, which is faster
// than calloc's path for them. Data "inline" is recognised by its address alone;
// a descriptor from SafeArrayAllocDescriptor keeps 16 spare bytes at that
// address so that no separately allocated block can ever start there.
//
// No lock is taken: cLocks is counted atomically, everything else belongs to
// the caller as on the platform.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "quillform/oleauto.h"
#include "vartype_traits.h"

#if defined(__SANITIZE_ADDRESS__)
#define QF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QF_ADDRESS_SANITIZER
#define QF_ADDRESS_SANITIZER 0
#endif
#if QF_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

using qf::platform::traitsOf;

// Features the platform keeps for itself within FADF_RESERVED.
constexpr USHORT FADF_DATADELETED = 0x1000;   // a vector's inline data was destroyed
constexpr USHORT FADF_CREATEVECTOR = 0x2000;  // made by SafeArrayCreateVector

constexpr USHORT kNotOwned = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
// What a copy inherits: the element description, not how the memory is held.
constexpr USHORT kCopiedFeatures = FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE | FADF_BSTR |
                                   FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
constexpr std::size_t kHidden = 16;
constexpr std::size_t kSpare = 16;
constexpr UINT kMaxDims = 0xFFFF;
constexpr ULONG kMaxLocks = 0xFFFF;

constexpr std::size_t roundUp16(std::size_t n) {
    return (n + 15) & ~std::size_t{15};
}
constexpr std::size_t descriptorBytes(UINT cDims) {
    return roundUp16(offsetof(SAFEARRAY, rgsabound) + std::size_t{cDims} * sizeof(SAFEARRAYBOUND));
}

BYTE* raw(SAFEARRAY* psa) {
    return reinterpret_cast<BYTE*>(psa);
}
BYTE* inlineData(SAFEARRAY* psa) {
    return raw(psa) + descriptorBytes(psa->cDims);
}
bool dataInline(SAFEARRAY* psa) {
    return psa->pvData == inlineData(psa);
}
void* blockOf(SAFEARRAY* psa) {
    return raw(psa) - kHidden;
}

DWORD* hiddenVartype(SAFEARRAY* psa) {
    return reinterpret_cast<DWORD*>(raw(psa) - sizeof(DWORD));
}
GUID* hiddenIid(SAFEARRAY* psa) {
    return reinterpret_cast<GUID*>(raw(psa) - sizeof(GUID));
}
IRecordInfo** hiddenRecord(SAFEARRAY* psa) {
    return reinterpret_cast<IRecordInfo**>(raw(psa) - sizeof(IRecordInfo*));
}

constexpr std::size_t kLazyZero = 64 * 1024;

// Zeroed memory; see the top of the file.
void* zeroedBlock(std::size_t bytes) {
    if (bytes >= kLazyZero) return std::calloc(1, bytes);
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) std::memset(p, 0, bytes);
    return p;
}

// The last small descriptor block a thread freed, kept for its next array: a
// reply read in chunks destroys an array and creates the next of the same size
// over and over, and blocks of a chunk's size are past the allocator's fast
// per-thread cache. While kept, the block is poisoned for the address
// sanitizer, so a use after SafeArrayDestroy is still caught.
struct SpareBlock {
    void* block = nullptr;
    std::size_t size = 0;
    // Whether the release at the thread's exit is set up.
    bool released = false;
    // After the thread's spare was released at its exit: nothing more is kept.
    bool closed = false;
};
thread_local SpareBlock spare;

void poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if QF_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(block, size);
#endif
}
void unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if QF_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

void dropSpare() {
    if (!spare.block) return;
    unpoison(spare.block, spare.size);
    std::free(std::exchange(spare.block, nullptr));
}

struct SpareRelease {
    ~SpareRelease() {
        dropSpare();
        spare.closed = true;
    }
};
thread_local SpareRelease spareRelease;

// A zeroed descriptor block of bytes, the thread's spare when it is big enough.
void* zeroedDescriptorBlock(std::size_t bytes) {
    if (!spare.block || spare.size < bytes) return zeroedBlock(bytes);
    void* block = std::exchange(spare.block, nullptr);
    unpoison(block, spare.size);
    std::memset(block, 0, bytes);
    return block;
}

// Frees a descriptor block, or keeps it as the thread's spare.
void releaseDescriptorBlock(void* block) {
    const std::size_t size = malloc_usable_size(block);
    if (spare.closed || size >= kLazyZero) {
        std::free(block);
        return;
    }
    // The first block kept on a thread sets up its release at exit.
    if (!spare.released) {
        [[maybe_unused]] SpareRelease* const release = &spareRelease;
        spare.released = true;
    }
    dropSpare();
    poison(block, size);
    spare.block = block;
    spare.size = size;
}

std::optional<std::size_t> multiply(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::size_t> cellCount(const SAFEARRAY* psa, UINT firstDim = 0) {
    std::size_t cells = 1;
    for (UINT i = firstDim; i < psa->cDims; ++i) {
        auto next = multiply(cells, psa->rgsabound[i].cElements);
        if (!next) return std::nullopt;
        cells = *next;
    }
    return cells;
}

std::optional<std::size_t> dataBytes(const SAFEARRAY* psa) {
    auto cells = cellCount(psa);
    return cells ? multiply(*cells, psa->cbElements) : std::nullopt;
}

// ---- cLocks ----------------------------------------------------------------

std::atomic_ref<ULONG> lockCount(SAFEARRAY* psa) {
    return std::atomic_ref<ULONG>(psa->cLocks);
}

HRESULT lock(SAFEARRAY* psa) {
    auto locks = lockCount(psa);
    ULONG n = locks.load(std::memory_order_relaxed);
    do {
        if (n >= kMaxLocks) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n + 1, std::memory_order_acquire));
    return S_OK;
}

HRESULT unlock(SAFEARRAY* psa) {
    auto locks = lockCount(psa);
    ULONG n = locks.load(std::memory_order_relaxed);
    do {
        if (n == 0) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n - 1, std::memory_order_release));
    return S_OK;
}

bool locked(SAFEARRAY* psa) {
    return lockCount(psa).load(std::memory_order_acquire) != 0;
}

// ---- Element semantics -------------------------------------------------------

// How elements are copied and released, chosen by fFeatures.
struct ElementOps {
    // Releases n elements, leaving them zero (null, VT_EMPTY).
    void (*clear)(SAFEARRAY* psa, BYTE* first, std::size_t n);
    // Copies n elements into zeroed storage of another array.
    HRESULT (*copy)(SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n);
    HRESULT (*put)(SAFEARRAY* psa, BYTE* element, void* pv);
    HRESULT (*get)(SAFEARRAY* psa, const BYTE* element, void* pv);
    // Whether PutElement accepts a null pv (a null string or interface).
    bool putNull;
};

template <class T>
T load(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void store(BYTE* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

HRESULT copyBytes(SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n) {
    if (n) std::memcpy(to, from, n * src->cbElements);
    return S_OK;
}

constexpr ElementOps kPlain = {
    [](SAFEARRAY*, BYTE*, std::size_t) {},
    copyBytes,
    [](SAFEARRAY* psa, BYTE* e, void* pv) {
        std::memcpy(e, pv, psa->cbElements);
        return S_OK;
    },
    [](SAFEARRAY* psa, const BYTE* e, void* pv) {
        std::memcpy(pv, e, psa->cbElements);
        return S_OK;
    },
    false,
};

// A BSTR copy keeps the byte length (odd lengths included).
BSTR copyBstr(BSTR s) {
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
}

constexpr ElementOps kBstr = {
    [](SAFEARRAY* psa, BYTE* first, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            BYTE* e = first + i * psa->cbElements;
            SysFreeString(load<BSTR>(e));
            store<BSTR>(e, nullptr);
        }
    },
    [](SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const BSTR s = load<BSTR>(from + i * src->cbElements);
            if (!s) continue;  // a null element stays null
            BSTR c = copyBstr(s);
            if (!c) return E_OUTOFMEMORY;
            store(to + i * src->cbElements, c);
        }
        return S_OK;
    },
    [](SAFEARRAY*, BYTE* e, void* pv) {
        // A null string is stored as an empty one, as the platform does.
        BSTR c = copyBstr(static_cast<BSTR>(pv));
        if (!c) return E_OUTOFMEMORY;
        SysFreeString(load<BSTR>(e));
        store(e, c);
        return S_OK;
    },
    [](SAFEARRAY*, const BYTE* e, void* pv) {
        const BSTR s = load<BSTR>(e);
        BSTR c = s ? copyBstr(s) : nullptr;
        if (s && !c) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(pv) = c;
        return S_OK;
    },
    true,
};

VARIANT* variantAt(BYTE* p) {
    return reinterpret_cast<VARIANT*>(p);
}
const VARIANT* variantAt(const BYTE* p) {
    return reinterpret_cast<const VARIANT*>(p);
}

constexpr ElementOps kVariant = {
    [](SAFEARRAY* psa, BYTE* first, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) VariantClear(variantAt(first + i * psa->cbElements));
    },
    [](SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            HRESULT hr = VariantCopy(variantAt(to + i * src->cbElements),
                                     variantAt(from + i * src->cbElements));
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    },
    [](SAFEARRAY*, BYTE* e, void* pv) {
        return VariantCopy(variantAt(e), static_cast<VARIANT*>(pv));
    },
    [](SAFEARRAY*, const BYTE* e, void* pv) {
        // The out VARIANT is taken as uninitialised, not cleared.
        auto* out = static_cast<VARIANT*>(pv);
        VariantInit(out);
        return VariantCopy(out, variantAt(e));
    },
    false,
};

constexpr ElementOps kInterface = {
    [](SAFEARRAY* psa, BYTE* first, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            BYTE* e = first + i * psa->cbElements;
            if (IUnknown* p = load<IUnknown*>(e)) p->Release();
            store<IUnknown*>(e, nullptr);
        }
    },
    [](SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            IUnknown* p = load<IUnknown*>(from + i * src->cbElements);
            if (p) p->AddRef();
            store(to + i * src->cbElements, p);
        }
        return S_OK;
    },
    [](SAFEARRAY*, BYTE* e, void* pv) {
        auto* p = static_cast<IUnknown*>(pv);
        if (p) p->AddRef();
        if (IUnknown* old = load<IUnknown*>(e)) old->Release();
        store(e, p);
        return S_OK;
    },
    [](SAFEARRAY*, const BYTE* e, void* pv) {
        IUnknown* p = load<IUnknown*>(e);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(pv) = p;
        return S_OK;
    },
    true,
};

// Records are copied and cleared by the record description stored with the
// array; without one an element cannot be handled.
constexpr ElementOps kRecord = {
    [](SAFEARRAY* psa, BYTE* first, std::size_t n) {
        if (IRecordInfo* info = *hiddenRecord(psa))
            for (std::size_t i = 0; i < n; ++i) info->RecordClear(first + i * psa->cbElements);
    },
    [](SAFEARRAY* src, const BYTE* from, BYTE* to, std::size_t n) {
        IRecordInfo* info = *hiddenRecord(src);
        if (!info) return n ? E_INVALIDARG : S_OK;
        for (std::size_t i = 0; i < n; ++i) {
            HRESULT hr = info->RecordCopy(const_cast<BYTE*>(from) + i * src->cbElements,
                                          to + i * src->cbElements);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    },
    [](SAFEARRAY* psa, BYTE* e, void* pv) {
        IRecordInfo* info = *hiddenRecord(psa);
        return info ? info->RecordCopy(pv, e) : E_INVALIDARG;
    },
    [](SAFEARRAY* psa, const BYTE* e, void* pv) {
        IRecordInfo* info = *hiddenRecord(psa);
        return info ? info->RecordCopy(const_cast<BYTE*>(e), pv) : E_INVALIDARG;
    },
    false,
};

const ElementOps& opsFor(USHORT features) {
    if (features & FADF_RECORD) return kRecord;
    if (features & FADF_VARIANT) return kVariant;
    if (features & FADF_BSTR) return kBstr;
    if (features & (FADF_UNKNOWN | FADF_DISPATCH)) return kInterface;
    return kPlain;
}

constexpr USHORT kElementFeatures =
    FADF_RECORD | FADF_VARIANT | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH;

// ---- Descriptors ---------------------------------------------------------------

// Records the element type: the hidden field and, for arrays that manage
// their elements (`withElementFlags`), the FADF_ flag saying how.
void describe(SAFEARRAY* psa, VARTYPE vt, bool withElementFlags) {
    switch (vt) {
        case VT_RECORD:
            psa->fFeatures |= FADF_RECORD;
            return;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            psa->fFeatures |= FADF_HAVEIID;
            *hiddenIid(psa) = vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
            if (withElementFlags) psa->fFeatures |= vt == VT_UNKNOWN ? FADF_UNKNOWN : FADF_DISPATCH;
            return;
        default:
            psa->fFeatures |= FADF_HAVEVARTYPE;
            *hiddenVartype(psa) = vt;
            if (withElementFlags && vt == VT_BSTR) psa->fFeatures |= FADF_BSTR;
            if (withElementFlags && vt == VT_VARIANT) psa->fFeatures |= FADF_VARIANT;
            return;
    }
}

// A new array with its data inline; `bounds` in the caller's order (first
// dimension first), stored the other way round as the platform does.
SAFEARRAY* createInline(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, USHORT features) {
    const auto traits = (vt & ~VT_TYPEMASK) ? qf::platform::VartypeTraits{} : traitsOf(vt);
    if (!traits.arrayElement || cDims == 0 || cDims > kMaxDims || !bounds) return nullptr;
    std::size_t cells = 1;
    for (UINT i = 0; i < cDims; ++i) {
        auto next = multiply(cells, bounds[i].cElements);
        if (!next) return nullptr;
        cells = *next;
    }
    const auto data = multiply(cells, traits.size);
    const std::size_t head = kHidden + descriptorBytes(cDims);
    if (!data || *data > SIZE_MAX - head) return nullptr;
    auto* block = static_cast<BYTE*>(zeroedDescriptorBlock(head + *data));
    if (!block) return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHidden);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = features;
    psa->cbElements = traits.size;
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = bounds[cDims - 1 - i];
    psa->pvData = inlineData(psa);
    describe(psa, vt, true);
    return psa;
}

// Releases the elements and the data the array owns; see SafeArrayDestroyData.
void destroyData(SAFEARRAY* psa) {
    if (!psa->pvData) return;
    auto* data = static_cast<BYTE*>(psa->pvData);
    const auto cells = cellCount(psa);
    if (cells) opsFor(psa->fFeatures).clear(psa, data, *cells);
    if (psa->fFeatures & kNotOwned) {
        // The caller's memory: emptied, not freed.
        if (auto bytes = dataBytes(psa)) std::memset(data, 0, *bytes);
    } else if (dataInline(psa)) {
        // Part of the descriptor's block. A vector keeps pointing at it, marked.
        if (psa->fFeatures & FADF_CREATEVECTOR)
            psa->fFeatures |= FADF_DATADELETED;
        else
            psa->pvData = nullptr;
    } else {
        std::free(data);
        psa->pvData = nullptr;
    }
}

// The address of the element at rgIndices (first dimension first).
HRESULT elementAt(SAFEARRAY* psa, const LONG* rgIndices, BYTE** element) {
    if (psa->cDims == 0) return DISP_E_BADINDEX;
    std::size_t cell = 0, stride = 1;
    for (UINT k = 0; k < psa->cDims; ++k) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - k];
        const auto offset = static_cast<LONGLONG>(rgIndices[k]) - b.lLbound;
        if (offset < 0 || offset >= static_cast<LONGLONG>(b.cElements)) return DISP_E_BADINDEX;
        cell += static_cast<std::size_t>(offset) * stride;
        stride *= b.cElements;
    }
    if (!psa->pvData) return E_INVALIDARG;
    *element = static_cast<BYTE*>(psa->pvData) + cell * psa->cbElements;
    return S_OK;
}

HRESULT allocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_POINTER;
    *ppsaOut = nullptr;
    if (cDims == 0 || cDims > kMaxDims) return E_INVALIDARG;
    auto* block =
        static_cast<BYTE*>(zeroedDescriptorBlock(kHidden + descriptorBytes(cDims) + kSpare));
    if (!block) return E_OUTOFMEMORY;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHidden);
    psa->cDims = static_cast<USHORT>(cDims);
    *ppsaOut = psa;
    return S_OK;
}

HRESULT boundOf(SAFEARRAY* psa, UINT nDim, const SAFEARRAYBOUND** bound) {
    if (!psa) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *bound = &psa->rgsabound[psa->cDims - nDim];
    return S_OK;
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    return createInline(vt, cDims, rgsabound, 0);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const SAFEARRAYBOUND bound = {cElements, lLbound};
    return createInline(vt, 1, &bound, FADF_CREATEVECTOR);
}

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
    return allocDescriptor(cDims, ppsaOut);
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
    HRESULT hr = allocDescriptor(cDims, ppsaOut);
    if (FAILED(hr)) return hr;
    // The element type is recorded as given, without validation, as the
    // platform does; the element flags are left to the caller.
    (*ppsaOut)->cbElements = (vt & ~VT_TYPEMASK) ? 0 : traitsOf(vt).size;
    describe(*ppsaOut, vt, false);
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (locked(psa)) return DISP_E_ARRAYISLOCKED;
    const auto bytes = dataBytes(psa);
    if (!bytes) return E_OUTOFMEMORY;
    void* data = zeroedBlock(*bytes);
    if (!data) return E_OUTOFMEMORY;
    // Data already present is released first rather than leaked.
    destroyData(psa);
    psa->pvData = data;
    return S_OK;
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (locked(psa)) return DISP_E_ARRAYISLOCKED;
    destroyData(psa);
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (locked(psa)) return DISP_E_ARRAYISLOCKED;
    // A vector's elements live in this block: release them with it.
    if ((psa->fFeatures & (FADF_CREATEVECTOR | FADF_DATADELETED)) == FADF_CREATEVECTOR)
        destroyData(psa);
    if (psa->fFeatures & FADF_RECORD)
        if (IRecordInfo* info = *hiddenRecord(psa)) info->Release();
    releaseDescriptorBlock(blockOf(psa));
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (locked(psa)) return DISP_E_ARRAYISLOCKED;
    destroyData(psa);
    return SafeArrayDestroyDescriptor(psa);
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    if (psa->cDims == 0) return E_INVALIDARG;
    const auto cells = cellCount(psa);
    const auto bytes = dataBytes(psa);
    const std::size_t head = kHidden + descriptorBytes(psa->cDims);
    if (!cells || !bytes || *bytes > SIZE_MAX - head) return E_OUTOFMEMORY;

    const ElementOps& ops = opsFor(psa->fFeatures);
    // Plain numbers are overwritten whole by one memcpy; anything else starts
    // from zeroed (null, VT_EMPTY) elements.
    const bool overwrite = &ops == &kPlain && psa->pvData;
    auto* block =
        static_cast<BYTE*>(overwrite ? std::malloc(head + *bytes) : zeroedBlock(head + *bytes));
    if (!block) return E_OUTOFMEMORY;
    if (overwrite) std::memset(block, 0, head);

    auto* copy = reinterpret_cast<SAFEARRAY*>(block + kHidden);
    copy->cDims = psa->cDims;
    copy->fFeatures = psa->fFeatures & kCopiedFeatures;
    copy->cbElements = psa->cbElements;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    copy->pvData = inlineData(copy);
    if (psa->fFeatures & FADF_HAVEIID) *hiddenIid(copy) = *hiddenIid(psa);
    if (psa->fFeatures & FADF_HAVEVARTYPE) *hiddenVartype(copy) = *hiddenVartype(psa);
    if (psa->fFeatures & FADF_RECORD)
        if (IRecordInfo* info = *hiddenRecord(psa)) (*hiddenRecord(copy) = info)->AddRef();

    if (psa->pvData) {
        HRESULT hr = ops.copy(psa, static_cast<const BYTE*>(psa->pvData),
                              static_cast<BYTE*>(copy->pvData), *cells);
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
    if (!psaSource || !psaTarget) return E_INVALIDARG;
    if (psaSource->cDims != psaTarget->cDims || psaSource->cbElements != psaTarget->cbElements ||
        (psaSource->fFeatures & kElementFeatures) != (psaTarget->fFeatures & kElementFeatures))
        return E_INVALIDARG;
    for (UINT i = 0; i < psaSource->cDims; ++i)
        if (psaSource->rgsabound[i].cElements != psaTarget->rgsabound[i].cElements)
            return E_INVALIDARG;
    const auto cells = cellCount(psaSource);
    if (!cells) return E_INVALIDARG;
    if (*cells == 0 || psaSource == psaTarget) return S_OK;
    if (!psaSource->pvData || !psaTarget->pvData) return E_INVALIDARG;
    const ElementOps& ops = opsFor(psaSource->fFeatures);
    auto* target = static_cast<BYTE*>(psaTarget->pvData);
    ops.clear(psaTarget, target, *cells);
    return ops.copy(psaSource, static_cast<const BYTE*>(psaSource->pvData), target, *cells);
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew) return E_INVALIDARG;
    if (psa->cDims == 0) return S_OK;
    if (locked(psa) || (psa->fFeatures & FADF_FIXEDSIZE)) return DISP_E_ARRAYISLOCKED;
    // rgsabound[0] is the last dimension, whose elements lie at the end of
    // the data, so resizing it keeps every other element where it is.
    const auto slice = cellCount(psa, 1);
    if (!slice) return E_OUTOFMEMORY;
    const auto oldCells = multiply(*slice, psa->rgsabound[0].cElements);
    const auto newCells = multiply(*slice, psaboundNew->cElements);
    if (!oldCells || !newCells) return E_OUTOFMEMORY;
    auto* data = static_cast<BYTE*>(psa->pvData);
    if (data && *newCells < *oldCells) {
        opsFor(psa->fFeatures)
            .clear(psa, data + *newCells * psa->cbElements, *oldCells - *newCells);
    } else if (data && *newCells > *oldCells) {
        const auto newBytes = multiply(*newCells, psa->cbElements);
        const std::size_t oldBytes = *oldCells * psa->cbElements;
        if (!newBytes) return E_OUTOFMEMORY;
        BYTE* grown;
        if (!(psa->fFeatures & kNotOwned) && !dataInline(psa)) {
            grown = static_cast<BYTE*>(std::realloc(data, *newBytes));
            if (!grown) return E_OUTOFMEMORY;
            std::memset(grown + oldBytes, 0, *newBytes - oldBytes);
        } else {
            // Inline or caller's memory cannot grow in place: the elements
            // move to a block of the array's own.
            grown = static_cast<BYTE*>(zeroedBlock(*newBytes));
            if (!grown) return E_OUTOFMEMORY;
            std::memcpy(grown, data, oldBytes);
            psa->fFeatures &= static_cast<USHORT>(~kNotOwned);
        }
        psa->pvData = grown;
    }
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!plLbound) return E_INVALIDARG;
    const SAFEARRAYBOUND* b;
    HRESULT hr = boundOf(psa, nDim, &b);
    if (SUCCEEDED(hr)) *plLbound = b->lLbound;
    return hr;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!plUbound) return E_INVALIDARG;
    const SAFEARRAYBOUND* b;
    HRESULT hr = boundOf(psa, nDim, &b);
    // In 32-bit arithmetic, as the platform computes it.
    if (SUCCEEDED(hr))
        *plUbound = static_cast<LONG>(static_cast<ULONG>(b->lLbound) + b->cElements - 1u);
    return hr;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    HRESULT hr = lock(psa);
    if (SUCCEEDED(hr)) *ppvData = psa->pvData;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return psa ? unlock(psa) : E_INVALIDARG;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    return psa ? lock(psa) : E_INVALIDARG;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    return psa ? unlock(psa) : E_INVALIDARG;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
    BYTE* element;
    HRESULT hr = elementAt(psa, rgIndices, &element);
    if (SUCCEEDED(hr)) *ppvData = element;
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    BYTE* element;
    HRESULT hr = elementAt(psa, rgIndices, &element);
    if (FAILED(hr)) return hr;
    // Locked for the call, so that no Destroy or Redim slips in.
    if (FAILED(hr = lock(psa))) return hr;
    hr = opsFor(psa->fFeatures).get(psa, element, pv);
    unlock(psa);
    return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    const ElementOps& ops = opsFor(psa->fFeatures);
    if (!pv && !ops.putNull) return E_INVALIDARG;
    BYTE* element;
    HRESULT hr = elementAt(psa, rgIndices, &element);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = lock(psa))) return hr;
    hr = ops.put(psa, element, pv);
    unlock(psa);
    return hr;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    if (psa->fFeatures & FADF_RECORD) {
        *pvt = VT_RECORD;
    } else if (psa->fFeatures & FADF_HAVEIID) {
        *pvt = (psa->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_HAVEVARTYPE) {
        *pvt = static_cast<VARTYPE>(*hiddenVartype(psa));
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

}  // extern "C"
