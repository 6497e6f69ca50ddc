// ITypeLib and ITypeInfo over a decoded type description. The library object
// owns one type object per type; those share the library's reference count,
// as the platform's type information keeps its library alive. Descriptions
// handed out (TYPEATTR, FUNCDESC, VARDESC, TLIBATTR) are single allocations
// that the matching Release call frees.
#include "typelib_objects.h"

#include "typelib_loader.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "quillform/holders.h"
#include "quillform/unknown_impl.h"
#include "utf8_text.h"

namespace qf::platform {

namespace {

// Instance size and alignment that GetTypeAttr reports for everything except enumerations. It is a
// constant and does not follow the library's syskind, so a description built for a 32-bit system
// reports 8 as well.
constexpr std::uint16_t kPointerBytes = 8;

// Copies the decoded identifier byte for byte into the platform's structure. The assertion
// compares only the sizes, so the fields of typelib::Guid must also keep the order and widths of
// GUID.
GUID ToGuid(const typelib::Guid& g) {
    GUID out;
    static_assert(sizeof out == sizeof g);
    std::memcpy(&out, &g, sizeof out);
    return out;
}

// Descriptions handed out by one object, so that a Release call frees only
// what that object handed out.
template <class Desc, class Block>
class HandedOut {
  public:
    // Takes ownership of the block and returns the address of the description inside it, which is
    // also the map key. The block stays put on the heap while its unique_ptr moves, so the address
    // holds until release. If the map cannot allocate its node, the exception passes to the caller
    // and the block is freed on the way out.
    Desc* keep(std::unique_ptr<Block> block) {
        // Read before the move below, since block is empty afterwards.
        Desc* desc = &block->desc;
        std::lock_guard lock(mutex_);
        blocks_.emplace(desc, std::move(block));
        return desc;
    }
    // A pointer that is not in the map is ignored. That covers null, a second release of the same
    // description, and one that another object handed out.
    void release(Desc* desc) {
        // Declared before the lock so that it is destroyed after it: the block is taken out of the
        // map under the mutex but freed once the mutex is open again.
        std::unique_ptr<Block> gone;
        std::lock_guard lock(mutex_);
        if (auto it = blocks_.find(desc); it != blocks_.end()) {
            gone = std::move(it->second);
            blocks_.erase(it);
        }
    }

  private:
    std::mutex mutex_;
    std::map<Desc*, std::unique_ptr<Block>> blocks_;
};

template <class Desc>
struct PlainBlock {
    // The braces zero the whole structure, so a field that the Get methods do not set reads as
    // zero or null.
    Desc desc{};
};

// A FUNCDESC or VARDESC with the element descriptions, type chains and
// values it points to. Deques keep their elements in place as they grow.
template <class Desc>
struct MemberBlock {
    Desc desc{};
    // A vector because FUNCDESC wants its parameters as one contiguous array. It must reach its
    // final size before the address of its data is handed out, since growth would move the
    // elements.
    std::vector<ELEMDESC> params;
    // Targets of the lptdesc pointers, one element for each pointer or array level below a top
    // description.
    std::deque<TYPEDESC> chain;
    // Targets of the pparamdescex pointers, one for each parameter with a default value.
    std::deque<PARAMDESCEX> defaults;
    std::deque<VARIANT> values;
};

class TypeLibObject;

// Answers each call from the library's decoded data at index_; the only state of its own is the
// set of descriptions it has handed out. Holding a reference to one type therefore keeps the
// library and all its sibling types alive.
class TypeInfoObject final : public ITypeInfo {
  public:
    TypeInfoObject(TypeLibObject& lib, UINT index) : lib_(lib), index_(index) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override;
    // The calls this object does not support return E_NOTIMPL. Those that would hand out an
    // interface, object or string through a single pointer set it to null first, so a caller that
    // cleans up without looking at the result finds nothing to free.
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
        if (ppTComp) *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                       UINT* pcNames) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                               BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                               BSTR* pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID* ppvObj) override {
        if (ppvObj) *ppvObj = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* pBstrMops) override {
        if (pBstrMops) *pBstrMops = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
    // The three release calls look in the map of this object only, so a description has to go back
    // to the type object that produced it.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override {
        attrs_.release(pTypeAttr);
    }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
        funcs_.release(pFuncDesc);
    }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override { vars_.release(pVarDesc); }

  private:
    const typelib::Type& type() const;
    const typelib::Library& library() const;
    // The TYPEDESC chain of a description's typedesc index, in block storage.
    template <class Block>
    void fill(TYPEDESC& out, std::uint32_t index, Block& block) const;

    // A plain reference, not a counted one. The library owns this object, and a counted reference
    // back would keep the library's count from ever reaching zero.
    TypeLibObject& lib_;
    // Position in library().types, which is also the position in the library's infos_.
    UINT index_;
    // Blocks still held here are destroyed with the object, so a description must not be used
    // after the last reference to the library is gone.
    HandedOut<TYPEATTR, PlainBlock<TYPEATTR>> attrs_;
    HandedOut<FUNCDESC, MemberBlock<FUNCDESC>> funcs_;
    HandedOut<VARDESC, MemberBlock<VARDESC>> vars_;
};

// Owns the decoded data, the type objects over it and the imported libraries opened so far. Calls
// made on a type come back here for reference counting, for strings through Document and for
// references through resolve.
class TypeLibObject final : public UnknownImpl<TypeLibObject, ITypeLib> {
  public:
    // The count starts at one, and that reference belongs to whoever created the object. imports_
    // is sized from the member lib_, not from the parameter that was moved away, which works
    // because lib_ is declared, and so initialized, first.
    TypeLibObject(typelib::Library lib, TypeLibOrigin origin)
        : UnknownImpl(1),
          lib_(std::move(lib)),
          origin_(std::move(origin)),
          imports_(lib_.imports.size()) {
        infos_.reserve(lib_.types.size());
        // Keeps infos_ parallel to lib_.types. The type objects get a reference to a library still
        // under construction, which is fine as long as their constructor only stores it.
        for (UINT i = 0; i < lib_.types.size(); ++i)
            infos_.push_back(std::make_unique<TypeInfoObject>(*this, i));
    }

    const typelib::Library& library() const { return lib_; }
    // Neither checks the index nor adds a reference; GetTypeInfo does both before it hands a type
    // out.
    ITypeInfo* info(UINT index) { return infos_[index].get(); }

    // The type that a reference of this library names, with a new reference.
    HRESULT resolve(HREFTYPE href, ITypeInfo** out) {
        *out = nullptr;
        // An HREFTYPE is an index into refs, the same number that fill and GetRefTypeOfImplType
        // give to callers.
        if (href >= lib_.refs.size()) return TYPE_E_ELEMENTNOTFOUND;
        const typelib::TypeRef& ref = lib_.refs[href];
        // Import numbers count from one, with zero for this library itself: import 2 is found at
        // imports_[1] and described by lib_.imports[1].
        if (ref.import == 0) return GetTypeInfoOfGuid(ToGuid(ref.guid), out);
        com_ptr<ITypeLib> imported;
        {
            // Held over both the test and the load, so two threads that need the same import at
            // once do not load it twice.
            std::lock_guard lock(mutex_);
            com_ptr<ITypeLib>& slot = imports_[ref.import - 1];
            if (!slot) {
                HRESULT hr = LoadImportedTypeLib(lib_.imports[ref.import - 1], origin_, slot.put());
                if (FAILED(hr)) return hr;
            }
            // The copy carries its own reference, so the lookup below can run after the lock is
            // released.
            imported = slot;
        }
        return imported->GetTypeInfoOfGuid(ToGuid(ref.guid), out);
    }

    UINT STDMETHODCALLTYPE GetTypeInfoCount() override {
        return static_cast<UINT>(lib_.types.size());
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= lib_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ppTInfo = info(index);
        // Type objects have no count of their own, so the new reference is taken on the library;
        // the caller's Release on the type gives it back.
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (!pTKind) return E_INVALIDARG;
        if (index >= lib_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = static_cast<TYPEKIND>(lib_.types[index].kind);
        return S_OK;
    }
    // Searches from the front, so if two types carry the same identifier the first one is
    // returned.
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
        if (!ppTinfo) return E_INVALIDARG;
        *ppTinfo = nullptr;
        for (UINT i = 0; i < lib_.types.size(); ++i)
            if (ToGuid(lib_.types[i].guid) == guid) return GetTypeInfo(i, ppTinfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (!ppTLibAttr) return E_INVALIDARG;
        *ppTLibAttr = nullptr;
        // The non-throwing form, because no exception may leave a COM method. The map insertion in
        // keep can still throw, which is why it is wrapped further down.
        auto block = std::unique_ptr<PlainBlock<TLIBATTR>>(new (std::nothrow) PlainBlock<TLIBATTR>);
        if (!block) return E_OUTOFMEMORY;
        TLIBATTR& a = block->desc;
        a.guid = ToGuid(lib_.libid);
        a.lcid = lib_.lcid;
        a.syskind = static_cast<SYSKIND>(lib_.syskind);
        a.wMajorVerNum = lib_.major;
        a.wMinorVerNum = lib_.minor;
        // The disk image flag is added to whatever the description holds. RegisterTypeLib masks it
        // out again before it writes FLAGS.
        a.wLibFlags = static_cast<WORD>(lib_.flags | LIBFLAG_FHASDISKIMAGE);
        try {
            *ppTLibAttr = attrs_.keep(std::move(block));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override {
        if (ppTComp) *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                               DWORD* pdwHelpContext,
                                               BSTR* pBstrHelpFile) override {
        // By the platform's convention -1 stands for the library itself; other values count types
        // from zero.
        if (index == -1)
            return Document(lib_.name, lib_.doc, lib_.helpContext, pBstrName, pBstrDocString,
                            pdwHelpContext, pBstrHelpFile);
        // The sign is tested first because a negative index turned into size_t would be a huge
        // number.
        if (index < 0 || static_cast<std::size_t>(index) >= lib_.types.size())
            return TYPE_E_ELEMENTNOTFOUND;
        // MEMBERID_NIL asks the type object about the type as a whole, and it answers through
        // Document below.
        return info(static_cast<UINT>(index))
            ->GetDocumentation(MEMBERID_NIL, pBstrName, pBstrDocString, pdwHelpContext,
                               pBstrHelpFile);
    }
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override {
        attrs_.release(pTLibAttr);
    }

    // The four answers of GetDocumentation; each out pointer may be null.
    HRESULT Document(const std::string& name, const std::string& doc, DWORD context, BSTR* pName,
                     BSTR* pDoc, DWORD* pContext, BSTR* pHelpFile) const {
        // The strings are made in holders and passed on only when all of them exist. If one
        // allocation fails, the earlier ones are freed and the caller's pointers stay as they
        // were.
        unique_bstr n, d, h;
        try {
            if (pName) n = unique_bstr(NewBstr(name));
            // An empty doc or help file is reported as a null BSTR, whereas a requested name gets
            // a string even when it is empty.
            if (pDoc && !doc.empty()) d = unique_bstr(NewBstr(doc));
            if (pHelpFile && !lib_.helpFile.empty()) h = unique_bstr(NewBstr(lib_.helpFile));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (pName) *pName = n.release();
        if (pDoc) *pDoc = d.release();
        if (pContext) *pContext = context;
        if (pHelpFile) *pHelpFile = h.release();
        return S_OK;
    }

  private:
    // Gives the base class access to the private destructor and the two hooks below.
    friend UnknownImpl;
    // Private, so the object cannot be put on the stack or deleted from outside; it goes away
    // through lastReleased.
    ~TypeLibObject() = default;
    IUnknown* findInterface(REFIID riid) noexcept { return thisIfAsked(riid, IID_ITypeLib); }
    void lastReleased() noexcept { delete this; }

    typelib::Library lib_;
    TypeLibOrigin origin_;
    std::vector<std::unique_ptr<TypeInfoObject>> infos_;
    // Guards imports_ only. lib_ does not change after construction and is read without a lock,
    // and each HandedOut has its own mutex.
    std::mutex mutex_;
    std::vector<com_ptr<ITypeLib>> imports_;  // resolved on first use
    HandedOut<TLIBATTR, PlainBlock<TLIBATTR>> attrs_;
};

// ---- TypeInfoObject ----------------------------------------------------------

const typelib::Library& TypeInfoObject::library() const {
    return lib_.library();
}
const typelib::Type& TypeInfoObject::type() const {
    return library().types[index_];
}

HRESULT TypeInfoObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The containing library is not reachable from here even though it holds the count;
    // GetContainingTypeLib is the way to it.
    if (riid != IID_IUnknown && riid != IID_ITypeInfo) return E_NOINTERFACE;
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
}
ULONG TypeInfoObject::AddRef() {
    // Counts on the library, so references to types and to the library add up to one number, and
    // the whole group is destroyed together when it reaches zero.
    return lib_.AddRef();
}
ULONG TypeInfoObject::Release() {
    return lib_.Release();
}

HRESULT TypeInfoObject::GetTypeAttr(TYPEATTR** ppTypeAttr) {
    if (!ppTypeAttr) return E_INVALIDARG;
    *ppTypeAttr = nullptr;
    auto block = std::unique_ptr<PlainBlock<TYPEATTR>>(new (std::nothrow) PlainBlock<TYPEATTR>);
    if (!block) return E_OUTOFMEMORY;
    const typelib::Type& t = type();
    TYPEATTR& a = block->desc;
    a.guid = ToGuid(t.guid);
    a.lcid = library().lcid;
    // MEMBERID_NIL says that there is no such member; the zero left by the block could be taken
    // for a real member id.
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.typekind = static_cast<TYPEKIND>(t.kind);
    // Interfaces and classes are reached through a pointer; enumerations are 32 bits.
    bool enumeration = t.kind == TKIND_ENUM;
    a.cbSizeInstance = enumeration ? 4 : kPointerBytes;
    a.cbAlignment = enumeration ? 4 : kPointerBytes;
    // These three counts are the limits for the index of GetFuncDesc, GetVarDesc and
    // GetRefTypeOfImplType.
    a.cFuncs = static_cast<WORD>(t.funcs.size());
    a.cVars = static_cast<WORD>(t.consts.size());
    a.cImplTypes = static_cast<WORD>(t.impls.size());
    a.cbSizeVft = t.vtableBytes;
    a.wTypeFlags = t.flags;
    a.wMajorVerNum = t.major;
    a.wMinorVerNum = t.minor;
    a.tdescAlias.vt = VT_EMPTY;
    try {
        *ppTypeAttr = attrs_.keep(std::move(block));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

template <class Block>
void TypeInfoObject::fill(TYPEDESC& out, std::uint32_t index, Block& block) const {
    // The field inner has two meanings. For a pointer or SAFEARRAY it is the index of another
    // typedesc, for a user-defined type it is a reference number. A pointer to an interface thus
    // gives VT_PTR in out and one chain element with VT_USERDEFINED and its hreftype; a pointer to
    // that pointer gives two chain elements.
    const typelib::TypeDesc& d = library().typedescs[index];
    out.vt = d.vt;
    if (d.vt == VT_PTR || d.vt == VT_SAFEARRAY) {
        // The recursion may append more elements while inner is in use. That is allowed because
        // appending to a deque leaves references to its elements valid; in a vector, inner and
        // earlier lptdesc pointers could dangle.
        TYPEDESC& inner = block.chain.emplace_back();
        fill(inner, d.inner, block);
        out.lptdesc = &inner;
    } else if (d.vt == VT_USERDEFINED) {
        // The caller passes this number to GetRefTypeInfo, which resolves it in the same library.
        out.hreftype = d.inner;
    }
}

HRESULT TypeInfoObject::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
    if (!ppFuncDesc) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    const typelib::Type& t = type();
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    const typelib::Function& f = t.funcs[index];
    try {
        auto block = std::make_unique<MemberBlock<FUNCDESC>>();
        FUNCDESC& d = block->desc;
        d.memid = f.memid;
        // The same for all functions: members are described as vtable slots called with stdcall,
        // while invkind tells a plain method from a property accessor.
        d.funckind = FUNC_PUREVIRTUAL;
        d.invkind = static_cast<INVOKEKIND>(f.invkind);
        d.callconv = CC_STDCALL;
        d.cParams = static_cast<SHORT>(f.params.size());
        d.oVft = static_cast<SHORT>(f.vtableOffset);
        d.wFuncFlags = f.flags;
        fill(d.elemdescFunc.tdesc, f.result, *block);
        // Sized once before the loop, so the references taken inside it and the pointer stored
        // after it stay valid.
        block->params.resize(f.params.size());
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            const typelib::Param& p = f.params[i];
            ELEMDESC& e = block->params[i];
            fill(e.tdesc, p.type, *block);
            e.paramdesc.wParamFlags = p.flags;
            // A default is kept as a 64-bit integer and converted to the parameter's type. With
            // VT_I2, 5 becomes a VT_I2 holding 5, while 70000 overflows the conversion and is
            // handed out as VT_I8.
            if (p.flags & PARAMFLAG_FHASDEFAULT) {
                PARAMDESCEX& ex = block->defaults.emplace_back();
                ex.cBytes = sizeof(PARAMDESCEX);
                // The value in the parameter's own type; one that does not
                // fit it stays the 64-bit number the source gave.
                VARIANT given;
                VariantInit(&given);
                given.vt = VT_I8;
                given.llVal = p.defaultValue;
                VariantInit(&ex.varDefaultValue);
                if (FAILED(VariantChangeType(&ex.varDefaultValue, &given, 0, p.defaultVt)))
                    ex.varDefaultValue = given;
                e.paramdesc.pparamdescex = &ex;
            } else if (p.flags & PARAMFLAG_FOPT) {
                // Counts optional parameters that have no default. For one required parameter, one
                // optional and one optional with a default, cParamsOpt is 1.
                ++d.cParamsOpt;
            }
        }
        // A function without parameters gets a null array pointer rather than whatever data()
        // gives for an empty vector.
        d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
        *ppFuncDesc = funcs_.keep(std::move(block));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TypeInfoObject::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
    if (!ppVarDesc) return E_INVALIDARG;
    *ppVarDesc = nullptr;
    const typelib::Type& t = type();
    if (index >= t.consts.size()) return TYPE_E_ELEMENTNOTFOUND;
    try {
        auto block = std::make_unique<MemberBlock<VARDESC>>();
        VARDESC& d = block->desc;
        // Constants have no stored id, so one is made from the position: the third constant gets
        // 0x40000002. GetNames and GetDocumentation repeat this sum to find the constant again, so
        // the three places must change together.
        d.memid = static_cast<MEMBERID>(0x40000000 + index);
        d.varkind = VAR_CONST;
        d.elemdescVar.tdesc.vt = VT_I4;
        // Placed in the block because lpvarValue only points at the value, which must live as long
        // as the VARDESC.
        VARIANT& value = block->values.emplace_back();
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = t.consts[index].value;
        d.lpvarValue = &value;
        *ppVarDesc = vars_.keep(std::move(block));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT TypeInfoObject::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const typelib::Type& t = type();
    std::vector<const std::string*> names;
    // The first function with this id supplies the names, its own first and then its parameters in
    // order. Property accessors may share one id, so the search stops at the first match instead
    // of collecting names from several.
    for (const typelib::Function& f : t.funcs) {
        if (f.memid != memid) continue;
        names.push_back(&f.name);
        for (const typelib::Param& p : f.params) names.push_back(&p.name);
        break;
    }
    // Runs only when no function matched, and ends by itself once a constant has been found.
    for (std::size_t i = 0; names.empty() && i < t.consts.size(); ++i)
        if (memid == static_cast<MEMBERID>(0x40000000 + i)) names.push_back(&t.consts[i].name);
    if (names.empty()) return TYPE_E_ELEMENTNOTFOUND;
    // Strings are collected here first, so a failed string allocation frees the earlier ones and
    // leaves rgBstrNames untouched with *pcNames at 0.
    std::vector<unique_bstr> made;
    try {
        // The caller's array sets the limit: a function with three parameters has four names, but
        // with cMaxNames 2 only its own name and the first parameter's are returned, and *pcNames
        // is 2.
        for (std::size_t i = 0; i < names.size() && i < cMaxNames; ++i)
            made.push_back(unique_bstr(NewBstr(*names[i])));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < made.size(); ++i) rgBstrNames[i] = made[i].release();
    *pcNames = static_cast<UINT>(made.size());
    return S_OK;
}

HRESULT TypeInfoObject::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
    if (!pRefType) return E_INVALIDARG;
    const typelib::Type& t = type();
    if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = t.impls[index].ref;
    return S_OK;
}

HRESULT TypeInfoObject::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
    if (!pImplTypeFlags) return E_INVALIDARG;
    const typelib::Type& t = type();
    if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = t.impls[index].flags;
    return S_OK;
}

// Looks for the type itself, then a function, then a constant. The help file comes from the
// library in each case, since Document adds it.
HRESULT TypeInfoObject::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                         DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
    const typelib::Type& t = type();
    if (memid == MEMBERID_NIL)
        return lib_.Document(t.name, t.doc, t.helpContext, pBstrName, pBstrDocString,
                             pdwHelpContext, pBstrHelpFile);
    for (const typelib::Function& f : t.funcs)
        if (f.memid == memid)
            return lib_.Document(f.name, f.doc, f.helpContext, pBstrName, pBstrDocString,
                                 pdwHelpContext, pBstrHelpFile);
    // Constants carry no help context, so 0 is reported for them.
    for (std::size_t i = 0; i < t.consts.size(); ++i)
        if (memid == static_cast<MEMBERID>(0x40000000 + i))
            return lib_.Document(t.consts[i].name, t.consts[i].doc, 0, pBstrName, pBstrDocString,
                                 pdwHelpContext, pBstrHelpFile);
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_INVALIDARG;
    // resolve sets the output to null before it looks, so a failure leaves no stale pointer.
    return lib_.resolve(hRefType, ppTInfo);
}

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
    if (!ppTLib) return E_INVALIDARG;
    // The caller's new reference to the library, which it must release like any other.
    lib_.AddRef();
    *ppTLib = &lib_;
    if (pIndex) *pIndex = index_;
    return S_OK;
}

}  // namespace

BSTR NewBstr(const std::string& text) {
    // Text that is not UTF-8 is taken byte by byte.
    std::optional<std::u16string> wide = utf16FromUtf8(text);
    if (!wide) wide.emplace(text.begin(), text.end());
    // The length is passed explicitly, so a null character inside the text does not cut the string
    // short.
    BSTR b = SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size()));
    // Turned into an exception so that callers building several strings need only one handler,
    // which also covers failures of the containers around them.
    if (!b) throw std::bad_alloc();
    return b;
}

// out must not be null. The object is born with one reference, which passes to the caller; if
// construction runs out of memory, *out stays null.
HRESULT CreateTypeLibObject(typelib::Library lib, TypeLibOrigin origin, ITypeLib** out) noexcept {
    *out = nullptr;
    try {
        *out = new TypeLibObject(std::move(lib), std::move(origin));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace qf::platform
