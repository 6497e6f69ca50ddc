// Automation interfaces: rich error information and class information.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/unknwn.h"
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>
#else

#include "quillform/unknwn.h"

// The read side of an error object. The member order fixes the table slots, so GetGUID stays at
// slot 3, right after IUnknown's three. The strings come back as BSTRs that the caller frees.
struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// The write side of the same error object: fill it in through these setters, then query it for
// IErrorInfo, which is the interface SetErrorInfo takes.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    // S_OK means yes and S_FALSE means no. Both are success codes, so compare with S_OK, as
    // _com_issue_errorex does; SUCCEEDED would take a no for a yes.
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// ---- Type descriptions (x64 layouts) ---------------------------------------

struct ITypeLib;
// Left incomplete here: the two GetTypeComp members only need a pointer to it, and they must stay
// declared so that the slots after them keep their positions.
struct ITypeComp;
using MEMBERID = DISPID;
using HREFTYPE = DWORD;
// Passed to ITypeInfo::GetDocumentation in place of a member ID, it asks about the type itself.
#define MEMBERID_NIL (-1)

// The INT base keeps this at 4 bytes, which the layout of TYPEATTR relies on: typekind fills bytes
// 44 to 47 and cFuncs follows at 48. TKIND_MAX is the bound of the range, not a kind.
enum TYPEKIND : INT {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
    TKIND_MAX = 8,
};
// The values are separate bits because Invoke takes them as a mask in wFlags. The getter and
// setter of one property share a MEMBERID, so GetDllEntry and AddressOfMember need the kind as
// well to pick one function.
enum INVOKEKIND : INT {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND : INT {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};
// CC_MSCPASCAL and CC_PASCAL are the same value, so a switch can't have a case for both.
enum CALLCONV : INT {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL = 2,
    CC_PASCAL = 2,
    CC_MACPASCAL = 3,
    CC_STDCALL = 4,
    CC_SYSCALL = 6,
};
// Tells which member of the union in VARDESC is valid: lpvarValue for VAR_CONST, oInst for
// VAR_PERINSTANCE.
enum VARKIND : INT { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };
enum SYSKIND : INT { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
enum DESCKIND : INT {
    DESCKIND_NONE = 0,
    DESCKIND_FUNCDESC = 1,
    DESCKIND_VARDESC = 2,
    DESCKIND_TYPECOMP = 3,
    DESCKIND_IMPLICITAPPOBJ = 4,
};
enum REGKIND : INT { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 };

// Bits for PARAMDESC::wParamFlags. An [out, retval] parameter has 0x02 | 0x08 = 0x0A; an optional
// input with a default has 0x01 | 0x10 | 0x20 = 0x31, and only then is pparamdescex to be read.
#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

// Bits that GetImplTypeFlags reports for an interface listed by a coclass. The default event
// interface has FDEFAULT and FSOURCE together, 0x3.
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

// Bits for TYPEATTR::wTypeFlags, a WORD. A dual, automation-compatible, dispatchable interface has
// 0x0040 | 0x0100 | 0x1000 = 0x1140.
#define TYPEFLAG_FAPPOBJECT 0x0001
#define TYPEFLAG_FCANCREATE 0x0002
#define TYPEFLAG_FLICENSED 0x0004
#define TYPEFLAG_FPREDECLID 0x0008
#define TYPEFLAG_FHIDDEN 0x0010
#define TYPEFLAG_FCONTROL 0x0020
#define TYPEFLAG_FDUAL 0x0040
#define TYPEFLAG_FNONEXTENSIBLE 0x0080
#define TYPEFLAG_FOLEAUTOMATION 0x0100
#define TYPEFLAG_FRESTRICTED 0x0200
#define TYPEFLAG_FAGGREGATABLE 0x0400
#define TYPEFLAG_FREPLACEABLE 0x0800
#define TYPEFLAG_FDISPATCHABLE 0x1000
#define TYPEFLAG_FREVERSEBIND 0x2000
#define TYPEFLAG_FPROXY 0x4000

#define FUNCFLAG_FRESTRICTED 0x0001
#define FUNCFLAG_FSOURCE 0x0002
#define FUNCFLAG_FBINDABLE 0x0004
#define FUNCFLAG_FREQUESTEDIT 0x0008
#define FUNCFLAG_FDISPLAYBIND 0x0010
#define FUNCFLAG_FDEFAULTBIND 0x0020
#define FUNCFLAG_FHIDDEN 0x0040

#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4
#define LIBFLAG_FHASDISKIMAGE 0x8

// Declared ahead because the two types refer to each other: TYPEDESC only points to an ARRAYDESC,
// while ARRAYDESC holds a TYPEDESC by value and so has to be defined second.
struct ARRAYDESC;

// A type as a chain of nodes, where vt says which union member is valid. A parameter of type
// ITypeInfo** is VT_PTR, then VT_PTR, then VT_USERDEFINED with an hreftype. A plain type such as
// VT_I4 uses no union member, so check vt before following a pointer.
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;   // VT_PTR, VT_SAFEARRAY: the pointed-to or element type
        ARRAYDESC* lpadesc;  // VT_CARRAY
        HREFTYPE hreftype;   // VT_USERDEFINED: for GetRefTypeInfo
    };
    VARTYPE vt;
};
// An 8-byte union plus a 2-byte vt is padded to 16. With 4-byte pointers the size would be 8, so
// this check also stops a 32-bit build.
static_assert(sizeof(TYPEDESC) == 16 && offsetof(TYPEDESC, vt) == 8);

struct ARRAYDESC {
    TYPEDESC tdescElem;
    USHORT cDims;
    // The first of cDims bounds; the rest follow it in memory, so sizeof(ARRAYDESC) covers one
    // dimension only. The bounds start at byte 20 and take 8 bytes each, so three dimensions reach
    // to byte 44. Copying the struct by value loses the others.
    SAFEARRAYBOUND rgbounds[1];
};

struct PARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
};
// The 4-byte cBytes is padded to 8 so that the 24-byte VARIANT is aligned, which gives 32.
static_assert(sizeof(PARAMDESCEX) == 32 && offsetof(PARAMDESCEX, varDefaultValue) == 8);

struct PARAMDESC {
    PARAMDESCEX* pparamdescex;  // with PARAMFLAG_FHASDEFAULT only
    USHORT wParamFlags;
};
static_assert(sizeof(PARAMDESC) == 16);

// Has the same shape as PARAMDESC, with 8 bytes and then a USHORT, so in ELEMDESC's union
// wIDLFlags and wParamFlags lie on the same bytes.
struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};
static_assert(sizeof(IDLDESC) == 16);

// A type together with its passing flags; it serves for parameters, return values and variables
// alike.
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};
static_assert(sizeof(ELEMDESC) == 32);

// The counts here bound the index arguments of ITypeInfo: GetFuncDesc takes 0 to cFuncs - 1,
// GetVarDesc 0 to cVars - 1 and GetRefTypeOfImplType 0 to cImplTypes - 1. The struct belongs to
// the type info and goes back through ReleaseTypeAttr.
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    // Meaningful for TKIND_ALIAS only: the type that the alias stands for.
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
static_assert(sizeof(TYPEATTR) == 96 && offsetof(TYPEATTR, cFuncs) == 48 &&
              offsetof(TYPEATTR, tdescAlias) == 64);

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;  // cParams entries
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    // With 8-byte slots, slot 7 is at offset 56.
    SHORT oVft;  // byte offset of the function in the table
    SHORT cScodes;
    ELEMDESC elemdescFunc;  // the return type
    WORD wFuncFlags;
};
// Four bytes of padding follow memid, and four more follow cScodes, which ends at 44, so the
// return type starts at 48. It ends at 80, and wFuncFlags with its padding makes 88.
static_assert(sizeof(FUNCDESC) == 88 && offsetof(FUNCDESC, oVft) == 40 &&
              offsetof(FUNCDESC, elemdescFunc) == 48);

// Read varkind before the union, although it comes last in the struct.
struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;  // VAR_CONST
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};
static_assert(sizeof(VARDESC) == 64 && offsetof(VARDESC, elemdescVar) == 24);

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
static_assert(sizeof(TLIBATTR) == 32 && offsetof(TLIBATTR, wMajorVerNum) == 24);

// Describes one type. Callers read the counts from GetTypeAttr, then walk functions, variables and
// implemented interfaces by index. Each descriptor obtained from GetTypeAttr, GetFuncDesc or
// GetVarDesc must go back to the matching Release member of the same object, not to a general free
// function.
struct ITypeInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    // The member's own name comes first and its parameter names follow. pcNames says how many of
    // the cMaxNames entries were filled; the caller frees each of those.
    virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                               UINT* pcNames) = 0;
    // First half of a two-step lookup: the handle returned here goes to GetRefTypeInfo on the same
    // type info, since an HREFTYPE has no meaning to another one.
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                                    MEMBERID* pMemId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                             EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                       BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                       BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind,
                                                  BSTR* pBstrDllName, BSTR* pBstrName,
                                                  WORD* pwOrdinal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind,
                                                      PVOID* ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     PVOID* ppvObj) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

// A user-defined type held by a VT_RECORD VARIANT or a FADF_RECORD array:
// pvRecord points at the data, pRecInfo describes and copies it.
struct IRecordInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RecordInit(PVOID pvNew) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordClear(PVOID pvExisting) = 0;
    // Both records must exist already: pvNew is an initialized destination, not raw memory.
    // RecordCreateCopy is the call that also allocates.
    virtual HRESULT STDMETHODCALLTYPE RecordCopy(PVOID pvExisting, PVOID pvNew) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID* pguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG* pcbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(ITypeInfo** ppTypeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetField(PVOID pvData, LPCOLESTR szFieldName,
                                               VARIANT* pvarField) = 0;
    // Unlike GetField, this yields a reference into the record's own data, so the result must not
    // outlive the record or be freed separately.
    virtual HRESULT STDMETHODCALLTYPE GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName,
                                                     VARIANT* pvarField, PVOID* ppvDataCArray) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutField(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName,
                                               VARIANT* pvarField) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG wFlags, PVOID pvData,
                                                     LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    // Called twice as a rule: a null rgBstrNames gets the count in pcNames, then an array of that
    // size gets the names, which the caller frees.
    virtual HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) = 0;
    // Returns a BOOL, not an HRESULT, so SUCCEEDED must not be applied: FALSE is 0, which would
    // read as S_OK.
    virtual BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* pRecordInfo) = 0;
    virtual PVOID STDMETHODCALLTYPE RecordCreate() = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordCreateCopy(PVOID pvSource, PVOID* ppvDest) = 0;
    // Releases what the fields hold and frees the record's memory too; RecordClear does only the
    // first and leaves the memory to its owner.
    virtual HRESULT STDMETHODCALLTYPE RecordDestroy(PVOID pvRecord) = 0;
};

struct IProvideClassInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) = 0;
};

#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1

// Extends the base table: GetClassInfo stays at slot 3 and GetGUID takes slot 4, so a pointer to
// this interface also serves as an IProvideClassInfo.
struct IProvideClassInfo2 : IProvideClassInfo {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;
};

QF_PLATFORM_API const IID IID_IErrorInfo;          // {1CF2B120-547D-101B-8E65-08002B2BD119}
QF_PLATFORM_API const IID IID_ICreateErrorInfo;    // {22F03340-547D-101B-8E65-08002B2BD119}
QF_PLATFORM_API const IID IID_ISupportErrorInfo;   // {DF0B3D60-548F-101B-8E65-08002B2BD119}
QF_PLATFORM_API const IID IID_IProvideClassInfo;   // {B196B283-BAB4-101A-B69C-00AA00341D07}
QF_PLATFORM_API const IID IID_IProvideClassInfo2;  // {A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}
QF_PLATFORM_API const IID IID_ITypeInfo;           // {00020401-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_ITypeLib;            // {00020402-0000-0000-C000-000000000046}
QF_PLATFORM_API const IID IID_IRecordInfo;         // {0000002F-0000-0000-C000-000000000046}

// Error objects: one slot per thread. GetErrorInfo hands the object over and
// empties the slot; S_FALSE and a null result when the slot is empty.
QF_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Replaces what the calling thread's slot held; a null perrinfo empties it. dwReserved must be 0.
QF_PLATFORM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
QF_PLATFORM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// ---- Type libraries ------------------------------------------------------

struct ITypeLib : IUnknown {
    virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
    // An index of -1 asks about the library itself instead of one of its types.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName,
                                                       BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                       BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
    // pcFound works both ways: on entry it holds the room in ppTInfo and rgMemId, on return the
    // number of matches. Each type info returned carries a reference for the caller to release.
    virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal,
                                               ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                                               USHORT* pcFound) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};

// Type libraries: a file of our binary type description, or a module whose
// "TYPELIB" resource holds one ("module.so" for resource 1, "module.so\2" for
// resource 2); by library ID and version through the registry.
QF_PLATFORM_API HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
QF_PLATFORM_API HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// The major version has to match exactly, while a higher registered minor version is acceptable.
QF_PLATFORM_API HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                       ITypeLib** pptlib);
QF_PLATFORM_API HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                                              BSTR* lpbstrPathName);
QF_PLATFORM_API HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Takes the identifying values rather than an ITypeLib, so the library need not be loaded to
// remove its registration.
QF_PLATFORM_API HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                          SYSKIND syskind);

#endif  // _WIN32
