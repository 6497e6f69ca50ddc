/* The platform's answers to questions the default SAFEARRAY scenarios do not
 * ask: VARIANT copy/clear over every VARTYPE, reference counting, records,
 * descriptor features, BSTR edge cases, error objects and pointer probes.
 * Our own code, built and run like the other platform probes (mingw-w64,
 * against their common.h and vprint.h, under Wine's oleaut32/ole32). Its
 * output is platform_probe.txt: the sections variant, sa, bstr, err, ptr and
 * extra, then "sweep N" for N in 0..38, 64..73 and 4095. Calls on which the
 * platform crashed were taken out (see the deviations list in the tests).
 */
#include "common.h"
#include "vprint.h"

/* Reads scenario names from standard input, one per line, and runs the matching group of
   automation calls, printing the result code and resulting state of most calls. The helpers at the
   top turn results, descriptors, variants and arrays into text held in rotating static buffers.
   Fake COM objects count or log the calls the library makes on them, which shows when references
   are taken and dropped. Within a group, variables and counters carry over from one step to the
   next, so moving a step can change later answers. Each printed line is flushed at once, so a
   crash loses none of the lines before it. */
#define P(...) do { PRINT(__VA_ARGS__); PRINT("\n"); fflush(stdout); } while (0)
/* Eight buffers are used in turn, so one print may hold up to eight results; a ninth call would
   overwrite the first. The sweep line needs three at once. */
static const char *H(HRESULT hr) { static char b[8][64]; static int k; k=(k+1)&7; SNP(b[k],64,"0x%08lX(%s)",(unsigned long)hr,hr_name(hr)); return b[k]; }
/* Accepts a null descriptor, because several creation calls answer with NULL. The data pointer is
   shown only as set or NULL: an address would differ between runs and spoil a comparison. Up to
   four results stay valid together. */
static const char *D(SAFEARRAY *sa) { static char b[4][200]; static int k; k=(k+1)&3; if(!sa){SNP(b[k],200,"psa=NULL");return b[k];}
  SNP(b[k],200,"cDims=%u fF=0x%04X cb=%lu cLocks=%lu pv=%s", sa->cDims, sa->fFeatures,(unsigned long)sa->cbElements,(unsigned long)sa->cLocks, sa->pvData?"set":"NULL"); return b[k]; }
/* The buffer is reset before use because it still holds the text from four calls earlier. */
static const char *VS(const VARIANT *v){ static sbuf b[4]; static int k; k=(k+1)&3; sb_reset(&b[k]); sb_variant(&b[k], v); return sb_str(&b[k]); }
/* The element type comes from the array itself. If that query fails, vt stays 0 and the value is
   formatted as a bare VT_ARRAY. Only two results stay valid at a time. */
static const char *AS(SAFEARRAY *sa){ static sbuf b[2]; static int k; VARTYPE vt=0; k=(k+1)&1; sb_reset(&b[k]); SafeArrayGetVartype(sa,&vt); sb_value(&b[k], VT_ARRAY|vt, &sa); return sb_str(&b[k]); }

/* P prints after its call has returned, so a faulting call leaves this CRASH text where its own
   line would have been. Exit status 3 marks the run, and the rest of the input is not processed. */
static LONG WINAPI crash_filter(EXCEPTION_POINTERS *ep) { PRINT("CRASH(0x%08lX)\n", (unsigned long)ep->ExceptionRecord->ExceptionCode); fflush(stdout); ExitProcess(3); return 0; }

/* counting fake IUnknown */
typedef struct { IUnknownVtbl *lpVtbl; LONG ref, addrefs, releases; } Fake;
/* Any interface id is answered with the same object, and the reference handed out is counted in
   addrefs just like a direct AddRef. */
static HRESULT WINAPI F_QI(IUnknown *t, REFIID r, void **pp) { (void)r; *pp = t; ((Fake*)t)->addrefs++; ((Fake*)t)->ref++; return S_OK; }
static ULONG WINAPI F_AR(IUnknown *t) { Fake *f=(Fake*)t; f->addrefs++; return ++f->ref; }
/* Nothing is freed at zero, since the Fake objects are local variables. After fake_init, ref
   equals 1 + addrefs - releases. */
static ULONG WINAPI F_RL(IUnknown *t) { Fake *f=(Fake*)t; f->releases++; return --f->ref; }
/* Only the three IUnknown slots exist. variant_misc also passes a Fake off as an IDispatch, which
   works as long as nothing beyond these three methods is called on it. */
static IUnknownVtbl FV = { F_QI, F_AR, F_RL };
/* Also used to restart the counts between steps. The starting reference belongs to the test and is
   not included in addrefs. */
static void fake_init(Fake *f) { f->lpVtbl=&FV; f->ref=1; f->addrefs=0; f->releases=0; }
/* Expands to two arguments, so it must line up with two %ld fields in the format, add-refs first. */
#define FC(f) (f).addrefs, (f).releases

/* logging fake IRecordInfo */
static int rlog_n; static char rlog[512];
/* Appends to one shared log, with a comma before any entry but the first. Scenarios empty it with
   rlog[0]=0 before a call, so the printed list holds only what that call caused. */
static void RL(const char *s){ size_t n=strlen(rlog); SNP(rlog+n, sizeof rlog-n, "%s%s", n?",":"", s); }
typedef struct { IRecordInfoVtbl *lpVtbl; LONG ref; } Rec;
/* Logs the query but leaves ref alone, unlike F_QI. For records the evidence is the order of names
   in the log, not the count. */
static HRESULT WINAPI R_QI(IRecordInfo *t, REFIID r, void **pp){(void)r;*pp=t;RL("QI");return S_OK;}
static ULONG WINAPI R_AR(IRecordInfo *t){RL("AddRef");return ++((Rec*)t)->ref;}
static ULONG WINAPI R_RL(IRecordInfo *t){RL("Release");return --((Rec*)t)->ref;}
static HRESULT WINAPI R_Init(IRecordInfo *t, PVOID p){(void)t;(void)p;RL("RecordInit");return S_OK;}
/* Leaves the record's bytes as they are, so the log is the only trace of a clear. */
static HRESULT WINAPI R_Clear(IRecordInfo *t, PVOID p){(void)t;(void)p;RL("RecordClear");return S_OK;}
/* The record is 8 bytes long. This copy, R_Size, R_Create and R_CreateCopy all carry that size and
   have to change together. */
static HRESULT WINAPI R_Copy(IRecordInfo *t, PVOID a, PVOID b){(void)t;memcpy(b,a,8);RL("RecordCopy");return S_OK;}
/* Methods that answer E_NOTIMPL still log their name, so an unexpected call by the library shows
   up in the output. */
static HRESULT WINAPI R_Guid(IRecordInfo *t, GUID *g){(void)t;(void)g;RL("GetGuid");return E_NOTIMPL;}
static HRESULT WINAPI R_Name(IRecordInfo *t, BSTR *g){(void)t;(void)g;RL("GetName");return E_NOTIMPL;}
static HRESULT WINAPI R_Size(IRecordInfo *t, ULONG *s){(void)t;*s=8;RL("GetSize");return S_OK;}
static HRESULT WINAPI R_TI(IRecordInfo *t, ITypeInfo **s){(void)t;(void)s;RL("GetTypeInfo");return E_NOTIMPL;}
static HRESULT WINAPI R_GF(IRecordInfo *t, PVOID a, LPCOLESTR b, VARIANT *c){(void)t;(void)a;(void)b;(void)c;RL("GetField");return E_NOTIMPL;}
static HRESULT WINAPI R_GFNC(IRecordInfo *t, PVOID a, LPCOLESTR b, VARIANT *c, PVOID *d){(void)t;(void)a;(void)b;(void)c;(void)d;RL("GetFieldNoCopy");return E_NOTIMPL;}
static HRESULT WINAPI R_PF(IRecordInfo *t, ULONG f, PVOID a, LPCOLESTR b, VARIANT *c){(void)t;(void)f;(void)a;(void)b;(void)c;RL("PutField");return E_NOTIMPL;}
static HRESULT WINAPI R_PFNC(IRecordInfo *t, ULONG f, PVOID a, LPCOLESTR b, VARIANT *c){(void)t;(void)f;(void)a;(void)b;(void)c;RL("PutFieldNoCopy");return E_NOTIMPL;}
static HRESULT WINAPI R_GFN(IRecordInfo *t, ULONG *a, BSTR *b){(void)t;(void)a;(void)b;RL("GetFieldNames");return E_NOTIMPL;}
static BOOL WINAPI R_IMT(IRecordInfo *t, IRecordInfo *a){(void)t;(void)a;RL("IsMatchingType");return FALSE;}
/* Record memory comes from the task allocator because R_Destroy gives it back with CoTaskMemFree.
   The record built in variant_misc follows the same rule. */
static PVOID WINAPI R_Create(IRecordInfo *t){(void)t;RL("RecordCreate");return CoTaskMemAlloc(8);}
static HRESULT WINAPI R_CreateCopy(IRecordInfo *t, PVOID a, PVOID *b){(void)t;*b=CoTaskMemAlloc(8);memcpy(*b,a,8);RL("RecordCreateCopy");return S_OK;}
static HRESULT WINAPI R_Destroy(IRecordInfo *t, PVOID a){(void)t;CoTaskMemFree(a);RL("RecordDestroy");return S_OK;}
/* The entries are matched by position to IRecordInfo's method order, starting with the three
   IUnknown methods. Swapping two would run the wrong function without a compile error where their
   signatures agree. */
static IRecordInfoVtbl RV = {R_QI,R_AR,R_RL,R_Init,R_Clear,R_Copy,R_Guid,R_Name,R_Size,R_TI,R_GF,R_GFNC,R_PF,R_PFNC,R_GFN,R_IMT,R_Create,R_CreateCopy,R_Destroy};

static BYTE zbuf[256];
/* Builds a variant of any type with a harmless payload: numbers are 0 and pointers null, and
   by-reference types point at 256 zero bytes. The buffer is wiped on every call in case the
   previous one wrote through it. Index 2 covers bytes 16 to 23, the second half of the payload in
   a 64-bit VARIANT. */
static void fill_payload(VARIANT *v, VARTYPE vt) {
    memset(zbuf, 0, sizeof zbuf);
    V_VT(v) = vt; v->llVal = 0; ((LONGLONG*)v)[2] = 0;
    if (vt & VT_BYREF) V_BYREF(v) = zbuf;
}

/* Tries one base type plain and with five flag combinations. For base 3 the types are 0x0003,
   0x2003, 0x4003, 0x1003, 0x8003 and 0x6003, in that order. A base of 4095 fills the whole 12-bit
   type field. */
static void sweep(int base) {
    static const VARTYPE fl[] = {0, VT_ARRAY, VT_BYREF, VT_VECTOR, VT_RESERVED, VT_ARRAY|VT_BYREF};
    size_t i;
    for (i = 0; i < 6; i++) {
        VARTYPE vt = (VARTYPE)(base | fl[i]);
        VARIANT s, d; HRESULT h1, h2, h3;
        fill_payload(&s, vt); h1 = VariantClear(&s);
        /* Saved now because s is filled again before the line is printed; dvt2 below does the same
           for the destination of the first copy. */
        VARTYPE after = V_VT(&s);
        /* The source is rebuilt before each call, as the clear may have changed it. The
           destination starts as an I4, so a failed copy that still reports dst.vt=0x0003 left the
           destination's type alone, while 0x0000 means it was emptied first. */
        fill_payload(&s, vt); VariantInit(&d); V_VT(&d) = VT_I4; V_I4(&d) = 42;
        h2 = VariantCopy(&d, &s);
        VARTYPE dvt2 = V_VT(&d);
        fill_payload(&s, vt); VariantInit(&d); V_VT(&d) = VT_I4; V_I4(&d) = 42;
        h3 = VariantCopyInd(&d, &s);
        P("sweep vt=0x%04X: Clear %s vt->0x%04X | Copy %s dst.vt=0x%04X | CopyInd %s dst.vt=0x%04X", vt, H(h1), after, H(h2), dvt2, H(h3), V_VT(&d));
    }
}

/* Covers cases the sweep can't reach because its payloads are empty: owned strings, counted
   objects, nested references, arrays and records. s, d and f are reused throughout. VariantInit
   drops a value without freeing it and is used where the variant only borrows a pointer;
   VariantClear is for values the variant owns. */
static void variant_misc(void) {
    VARIANT s, d; HRESULT hr; Fake f; BSTR b;
    /* failure leaves destination */
    VariantInit(&d); V_VT(&d) = VT_BSTR; V_BSTR(&d) = SysAllocString(L"x");
    /* 15 is not an assigned VARTYPE, so the source is invalid. The destination holds a real
       string, and its type afterwards shows whether it was released before the source was
       rejected. */
    VariantInit(&s); V_VT(&s) = 15;
    hr = VariantCopy(&d, &s); P("Copy bad src into BSTR dst: %s dst.vt=0x%04X", H(hr), V_VT(&d));
    VariantInit(&d); V_VT(&d) = VT_BSTR; V_BSTR(&d) = SysAllocString(L"x");
    /* A by-reference flag with no base type. The pointer itself is valid, so a failure here is
       about the type and not about the address. */
    V_VT(&s) = VT_BYREF; V_BYREF(&s) = zbuf;
    hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|EMPTY into BSTR dst: %s dst.vt=0x%04X", H(hr), V_VT(&d));
    /* bad dest vt */
    VariantInit(&d); V_VT(&d) = 15; VariantInit(&s); V_VT(&s) = VT_I4; V_I4(&s) = 1;
    /* Now the destination carries the invalid type and the source is good, which asks whether the
       old content is checked before it is overwritten. */
    hr = VariantCopy(&d, &s); P("Copy into dst vt=15: %s dst %s", H(hr), VS(&d));
    VariantInit(&d); V_VT(&d) = 15;
    hr = VariantCopyInd(&d, &s); P("CopyInd into dst vt=15: %s dst vt=0x%04X", H(hr), V_VT(&d));
    /* same */
    V_VT(&s) = VT_BSTR; b = SysAllocString(L"same"); V_BSTR(&s) = b;
    /* b remembers the string's address. same ptr=1 means that copying a variant onto itself left
       the string in place instead of duplicating or freeing it. */
    hr = VariantCopy(&s, &s); P("Copy(s,s) BSTR: %s same ptr=%d %s", H(hr), V_BSTR(&s) == b, VS(&s));
    {
        /* The variant refers to r and is also the destination, so the call has to read r before it
           overwrites the reference. On success v owns a separate string and newptr is 1, which is
           why v and r are both released afterwards. */
        BSTR r = SysAllocString(L"ref"); VARIANT v; VariantInit(&v); V_VT(&v) = VT_BYREF|VT_BSTR; V_BSTRREF(&v) = &r;
        hr = VariantCopyInd(&v, &v); P("CopyInd(v,v) BYREF|BSTR: %s %s newptr=%d", H(hr), VS(&v), V_VT(&v)==VT_BSTR && V_BSTR(&v)!=r);
        VariantClear(&v); SysFreeString(r);
    }
    /* s still owns the string "same", and the assignments that follow overwrite the pointer
       without freeing it. */
    VariantClear(&s);
    /* odd byte length */
    V_VT(&s) = VT_BSTR; V_BSTR(&s) = SysAllocStringByteLen("abc", 3); VariantInit(&d);
    hr = VariantCopy(&d, &s); P("Copy odd BSTR: %s %s", H(hr), VS(&d)); VariantClear(&d); VariantClear(&s);
    /* initialised fields */
    memset(&d, 0xAA, sizeof d); VariantInit(&d); P("VariantInit: vt=0x%04X r1=0x%04X r2=0x%04X r3=0x%04X ll=0x%016llx q2=0x%016llx", V_VT(&d), d.wReserved1, d.wReserved2, d.wReserved3, (unsigned long long)d.llVal, (unsigned long long)((ULONGLONG*)&d)[2]);
    memset(&d, 0xAA, sizeof d); V_VT(&d) = VT_I4; hr = VariantClear(&d); P("VariantClear I4: %s vt=0x%04X r1=0x%04X ll=0x%016llx", H(hr), V_VT(&d), d.wReserved1, (unsigned long long)d.llVal);
    /* The source has 0x1234 in a reserved field and the destination 0xAAAA. The value printed for
       r1 tells whether that field was copied from the source, left alone or zeroed. */
    memset(&d, 0xAA, sizeof d); V_VT(&d) = VT_EMPTY; VariantInit(&s); V_VT(&s)=VT_I2; V_I2(&s)=7; s.wReserved1=0x1234; hr = VariantCopy(&d, &s); P("VariantCopy I2 into garbage: %s vt=0x%04X r1=0x%04X ll=0x%016llx", H(hr), V_VT(&d), d.wReserved1, (unsigned long long)d.llVal);
    /* unknown refcounts */
    fake_init(&f); VariantInit(&s); V_VT(&s) = VT_UNKNOWN; V_UNKNOWN(&s) = (IUnknown*)&f; VariantInit(&d);
    /* The copy must hold its own reference, so addref goes to 1. Clearing the copy gives it back,
       and since the counters are not reset in between, the next line should read addref=1
       release=1. */
    hr = VariantCopy(&d, &s); P("Copy UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
    hr = VariantClear(&d); P("Clear UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
    fake_init(&f); V_VT(&s) = VT_DISPATCH; V_DISPATCH(&s) = (IDispatch*)&f;
    hr = VariantCopy(&d, &s); P("Copy DISPATCH: %s addref=%ld release=%ld", H(hr), FC(f));
    hr = VariantClear(&d); P("Clear DISPATCH: %s addref=%ld release=%ld", H(hr), FC(f));
    {
        IUnknown *pu = (IUnknown*)&f; fake_init(&f);
        V_VT(&s) = VT_BYREF|VT_UNKNOWN; V_UNKNOWNREF(&s) = &pu;
        /* A plain copy of a by-reference variant duplicates only the address of pu, so it owns no
           reference and clearing it has nothing to release. VariantCopyInd below follows the
           address and takes one. The counts run on through all four lines. */
        hr = VariantCopy(&d, &s); P("Copy BYREF|UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
        hr = VariantClear(&d); P("Clear BYREF|UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
        hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|UNKNOWN: %s %s addref=%ld release=%ld", H(hr), VS(&d), FC(f));
        hr = VariantClear(&d); P("Clear: %s addref=%ld release=%ld", H(hr), FC(f));
        /* The destination takes over the Fake's initial reference, so replacing it with a number
           should show one release and no add-ref. */
        fake_init(&f); V_VT(&d)=VT_UNKNOWN; V_UNKNOWN(&d)=(IUnknown*)&f; VariantInit(&s); V_VT(&s)=VT_I4;
        hr = VariantCopy(&d, &s); P("Copy I4 over UNKNOWN dst: %s addref=%ld release=%ld", H(hr), FC(f));
        /* The same setup with an invalid source: a release count above 0 means the old object was
           let go even though the copy failed. */
        fake_init(&f); V_VT(&d)=VT_UNKNOWN; V_UNKNOWN(&d)=(IUnknown*)&f; V_VT(&s)=15;
        hr = VariantCopy(&d, &s); P("Copy bad over UNKNOWN dst: %s dst.vt=0x%04X addref=%ld release=%ld", H(hr), V_VT(&d), FC(f));
        fake_init(&f); V_VT(&d)=VT_UNKNOWN; V_UNKNOWN(&d)=(IUnknown*)&f; 
        hr = VariantCopy(&d, &d); P("Copy(d,d) UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
        fake_init(&f); V_VT(&s)=VT_UNKNOWN; V_UNKNOWN(&s)=NULL; VariantInit(&d);
        hr = VariantCopy(&d, &s); P("Copy null UNKNOWN: %s %s", H(hr), VS(&d));
    }
    /* nested byref variant */
    {
        /* The chain is s to in1 to in2 to x. The result tells how many levels VariantCopyInd
           follows: an I4 of 9 would mean that it went all the way down. */
        LONG x = 9; VARIANT in1, in2; VariantInit(&in1); VariantInit(&in2);
        V_VT(&in2) = VT_BYREF|VT_I4; V_I4REF(&in2) = &x;
        V_VT(&in1) = VT_BYREF|VT_VARIANT; V_VARIANTREF(&in1) = &in2;
        V_VT(&s) = VT_BYREF|VT_VARIANT; V_VARIANTREF(&s) = &in1; VariantInit(&d);
        hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> BYREF|VARIANT -> BYREF|I4: %s %s", H(hr), VS(&d)); VariantClear(&d);
        /* Only the outer address is copied, so d borrows in1. It is reset with VariantInit because
           it owns nothing. */
        hr = VariantCopy(&d, &s); P("Copy of that: %s vt=0x%04X", H(hr), V_VT(&d)); VariantInit(&d);
        V_VT(&in1) = 15; V_VARIANTREF(&s) = &in1;
        hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> vt15: %s %s", H(hr), VS(&d)); VariantInit(&d);
        V_VT(&in1) = VT_EMPTY;
        hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> EMPTY: %s %s", H(hr), VS(&d)); VariantInit(&d);
        {
            /* sa is shared by the rest of this block, first inside in1 and later inside s. same=0
               means that d received its own array, so clearing d leaves sa usable for the
               following steps. */
            SAFEARRAYBOUND bd={2,0}; SAFEARRAY *sa = SafeArrayCreate(VT_I4,1,&bd);
            V_VT(&in1) = VT_ARRAY|VT_I4; V_ARRAY(&in1) = sa; V_VARIANTREF(&s) = &in1;
            hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> ARRAY|I4: %s %s same=%d", H(hr), VS(&d), V_ARRAY(&d)==sa); VariantClear(&d);
            /* psa adds the extra level of indirection that a by-reference array needs: the variant
               stores the address of an array pointer, not the array's own address. */
            SAFEARRAY *psa = sa; V_VT(&in1) = VT_BYREF|VT_ARRAY|VT_I4; V_ARRAYREF(&in1) = &psa;
            hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> BYREF|ARRAY|I4: %s %s same=%d", H(hr), VS(&d), V_ARRAY(&d)==sa); VariantClear(&d);
            V_VT(&in1) = VT_BSTR; V_BSTR(&in1) = NULL;
            hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|VARIANT -> BSTR null: %s %s", H(hr), VS(&d)); VariantClear(&d);
            /* The type says array but there is no array behind it. The two copy functions are
               asked separately, and psa = NULL below repeats the question one level further down. */
            V_VT(&s) = VT_ARRAY|VT_I4; V_ARRAY(&s) = NULL;
            hr = VariantCopy(&d, &s); P("Copy ARRAY null parray: %s %s", H(hr), VS(&d)); VariantInit(&d);
            hr = VariantCopyInd(&d, &s); P("CopyInd ARRAY null parray: %s %s", H(hr), VS(&d)); VariantInit(&d);
            psa = NULL; V_VT(&s) = VT_BYREF|VT_ARRAY|VT_I4; V_ARRAYREF(&s) = &psa;
            hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|ARRAY -> null: %s %s", H(hr), VS(&d)); VariantInit(&d);
            V_VT(&s) = VT_BYREF|VT_I4; V_BYREF(&s) = NULL;
            hr = VariantCopy(&d, &s); P("Copy BYREF|I4 NULL: %s vt=0x%04X", H(hr), V_VT(&d)); VariantInit(&d);
            /* locked array clear */
            SafeArrayLock(sa); V_VT(&s) = VT_ARRAY|VT_I4; V_ARRAY(&s) = sa;
            /* The lock makes the clear refuse to destroy the array, and the steps below depend on
               that because they go on using sa. The unlock has to come before the final
               SafeArrayDestroy. */
            hr = VariantClear(&s); P("Clear ARRAY locked: %s vt=0x%04X", H(hr), V_VT(&s));
            SafeArrayUnlock(sa);
            V_VT(&s) = VT_ARRAY|VT_I4; V_ARRAY(&s) = sa; VariantInit(&d);
            hr = VariantCopy(&d, &s); P("Copy ARRAY copy: %s %s", H(hr), D(V_ARRAY(&d))); VariantClear(&d);
            SafeArrayLock(sa);
            /* The descriptor printed is the copy's, so cLocks tells whether the source's lock
               count was carried over into it. */
            hr = VariantCopy(&d, &s); P("Copy ARRAY locked: %s %s", H(hr), D(V_ARRAY(&d))); VariantClear(&d);
            SafeArrayUnlock(sa);
            SafeArrayDestroy(sa);
        }
    }
    /* records */
    {
        /* mem is allocated from the task allocator because R_Destroy would hand it to
           CoTaskMemFree. r is a local object and R_RL only counts, so no release can free it. */
        Rec r = { &RV, 1 }; ULONGLONG val = 0x1122334455667788ULL; ULONGLONG *mem = (ULONGLONG*)CoTaskMemAlloc(8); *mem = val;
        /* s still holds the pointer to the array just destroyed. VariantInit overwrites it,
           whereas VariantClear would destroy the array a second time. */
        VariantInit(&s); V_VT(&s) = VT_RECORD; s.pvRecord = mem; s.pRecInfo = (IRecordInfo*)&r;
        VariantInit(&d); rlog[0]=0;
        /* same pv=0 means the library made a second record, and the log shows which IRecordInfo
           methods it used to do so. The description object can be shared, as same ri reports. */
        hr = VariantCopy(&d, &s); P("Copy RECORD: %s vt=0x%04X same pv=%d same ri=%d calls=[%s]", H(hr), V_VT(&d), d.pvRecord==mem, d.pRecInfo==(IRecordInfo*)&r, rlog);
        rlog[0]=0; hr = VariantClear(&d); P("Clear RECORD copy: %s calls=[%s]", H(hr), rlog);
        /* Only the type changes: the two record fields keep pointing at mem and r, so any
           difference in the log comes from the by-reference flag. */
        rlog[0]=0; V_VT(&s) = VT_BYREF|VT_RECORD;
        hr = VariantCopy(&d, &s); P("Copy BYREF|RECORD: %s vt=0x%04X same pv=%d calls=[%s]", H(hr), V_VT(&d), d.pvRecord==mem, rlog);
        rlog[0]=0; VariantInit(&d); hr = VariantCopyInd(&d, &s); P("CopyInd BYREF|RECORD: %s vt=0x%04X same pv=%d calls=[%s]", H(hr), V_VT(&d), d.pvRecord==mem, rlog);
        rlog[0]=0; hr = VariantClear(&d); P("Clear: %s calls=[%s]", H(hr), rlog);
        rlog[0]=0; hr = VariantClear(&s); P("Clear BYREF|RECORD: %s calls=[%s]", H(hr), rlog);
        /* The previous clear may have reset s, so type and pointers are set again before the
           owning form is cleared. */
        rlog[0]=0; V_VT(&s) = VT_RECORD; s.pvRecord = mem; s.pRecInfo = (IRecordInfo*)&r;
        hr = VariantClear(&s); P("Clear RECORD original: %s calls=[%s]", H(hr), rlog);
        /* First both fields are null, then further down a description without data. Together they
           show which of the two pointers the library looks at first. */
        rlog[0]=0; V_VT(&s) = VT_RECORD; s.pvRecord = NULL; s.pRecInfo = NULL;
        hr = VariantCopy(&d, &s); P("Copy RECORD null recinfo: %s vt=0x%04X", H(hr), V_VT(&d)); VariantInit(&d);
        hr = VariantClear(&s); P("Clear RECORD null recinfo: %s vt=0x%04X", H(hr), V_VT(&s));
        V_VT(&s) = VT_RECORD; s.pvRecord = NULL; s.pRecInfo = (IRecordInfo*)&r; rlog[0]=0;
        hr = VariantCopy(&d, &s); P("Copy RECORD null pvRecord: %s vt=0x%04X calls=[%s]", H(hr), V_VT(&d), rlog); rlog[0]=0; VariantClear(&d); P("  clear calls=[%s]", rlog);
    }
}

/* Walks through arrays from the bare descriptor upwards: allocation by hand, vectors, descriptors
   supplied by the caller, data copies, resizing, and calls with missing arguments or extreme
   bounds. sa, cp, vt and pv are scratch variables shared by the blocks. */
static void sa_misc(void) {
    SAFEARRAY *sa, *cp; HRESULT hr; SAFEARRAYBOUND bd = {3, 0}; LONG i; VARTYPE vt; void *pv;
    hr = SafeArrayAllocDescriptor(1, &sa); P("AllocDescriptor(1): %s %s bounds={%lu,%ld}", H(hr), D(sa), (unsigned long)sa->rgsabound[0].cElements, sa->rgsabound[0].lLbound);
    vt = 0xAAAA; hr = SafeArrayGetVartype(sa, &vt); P("  GetVartype: %s vt=0x%04X", H(hr), vt);
    /* The fresh descriptor has no element size yet, so this asks for a data block of zero bytes.
       The data is then destroyed to give the next allocation a clean start. */
    hr = SafeArrayAllocData(sa); P("  AllocData with cb=0: %s %s", H(hr), D(sa));
    SafeArrayDestroyData(sa);
    /* Size and count are filled in by hand, as a caller of SafeArrayAllocDescriptor has to do: 4 *
       3 = 12 bytes. The repeat below asks what happens when data is already present. */
    sa->cbElements = 4; sa->rgsabound[0].cElements = 3; hr = SafeArrayAllocData(sa); P("  AllocData cb=4 n=3: %s %s", H(hr), D(sa));
    hr = SafeArrayAllocData(sa); P("  AllocData again: %s %s", H(hr), D(sa));
    hr = SafeArrayDestroy(sa); P("  Destroy: %s", H(hr));
    hr = SafeArrayAllocDescriptor(0, &sa); P("AllocDescriptor(0): %s", H(hr));
    /* cDims is a 16-bit field, so 65535 is the largest count it can hold and 65536 is just past
       it. Only the largest count gets a descriptor that is freed here. */
    hr = SafeArrayAllocDescriptor(65536, &sa); P("AllocDescriptor(65536): %s", H(hr));
    hr = SafeArrayAllocDescriptor(65535, &sa); P("AllocDescriptor(65535): %s", H(hr)); if (SUCCEEDED(hr)) SafeArrayDestroyDescriptor(sa);
    hr = SafeArrayAllocDescriptor(1, NULL); P("AllocDescriptor(1, NULL): %s", H(hr));
    { static const VARTYPE vts[] = {VT_I4, VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_VARIANT, VT_RECORD, VT_EMPTY, VT_NULL, 15, VT_DECIMAL, VT_I4|VT_BYREF, VT_VOID, VT_INT_PTR, VT_UINT_PTR, VT_LPSTR};
      /* sa is nulled for every type so that a failure can't leave the previous descriptor in it.
         The E_FAIL for a missing descriptor is this program's placeholder, not an answer from the
         platform. */
      size_t k; for (k = 0; k < sizeof vts/sizeof vts[0]; k++) { sa = NULL; hr = SafeArrayAllocDescriptorEx(vts[k], 1, &sa); vt=0xAAAA; HRESULT h2 = sa ? SafeArrayGetVartype(sa,&vt) : E_FAIL;
        P("AllocDescriptorEx(vt=0x%04X,1): %s %s GetVartype %s vt=0x%04X", vts[k], H(hr), D(sa), H(h2), vt); if (sa) SafeArrayDestroyDescriptor(sa); } }
    { SAFEARRAYBOUND b2={2,0}; sa = SafeArrayCreate(VT_UINT_PTR,1,&b2); P("Create(UINT_PTR): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      /* SafeArrayCreate and SafeArrayCreateVector return no HRESULT, so "psa=NULL" is how a
         refused type appears in these lines. */
      sa = SafeArrayCreate(VT_LPSTR,1,&b2); P("Create(LPSTR): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreate(VT_FILETIME,1,&b2); P("Create(FILETIME): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreateVector(VT_BSTR,0,2); P("CreateVector(BSTR): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreateVector(VT_UNKNOWN,0,2); P("CreateVector(UNKNOWN): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreateVector(VT_EMPTY,0,2); P("CreateVector(EMPTY): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreateVector(VT_RECORD,0,2); P("CreateVector(RECORD): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
      sa = SafeArrayCreateVector(VT_I4|VT_BYREF,0,2); P("CreateVector(BYREF|I4): %s", D(sa)); if (sa) SafeArrayDestroy(sa);
    }
    /* vector destroy data */
    sa = SafeArrayCreateVector(VT_I4, 0, 3); pv = sa->pvData; P("vector I4: %s pvData-after-desc=%lld", D(sa), (long long)((char*)pv - (char*)sa));
    hr = SafeArrayDestroyData(sa); P("  DestroyData: %s %s same pv=%d", H(hr), D(sa), sa->pvData == pv);
    /* Asks whether allocating again returns to the place next to the descriptor or finds a new
       block, and the second DestroyData whether that block is then treated differently. */
    hr = SafeArrayAllocData(sa); P("  AllocData: %s %s same pv=%d", H(hr), D(sa), sa->pvData == pv);
    hr = SafeArrayDestroyData(sa); P("  DestroyData: %s %s same pv=%d", H(hr), D(sa), sa->pvData == pv);
    hr = SafeArrayDestroy(sa); P("  Destroy: %s", H(hr));
    /* The values 1, 2, 3 make it visible what survives when the vector grows to five elements and
       then shrinks to two. The copy afterwards is taken from that resized array. */
    sa = SafeArrayCreateVector(VT_I4, 0, 3); pv = sa->pvData; for (i=0;i<3;i++){LONG x=i+1; SafeArrayPutElement(sa,&i,&x);}
    { SAFEARRAYBOUND nb={5,0}; hr = SafeArrayRedim(sa,&nb); P("  vector Redim 3->5: %s %s same pv=%d %s", H(hr), D(sa), sa->pvData==pv, AS(sa)); }
    { SAFEARRAYBOUND nb={2,0}; hr = SafeArrayRedim(sa,&nb); P("  vector Redim ->2: %s %s same pv=%d %s", H(hr), D(sa), sa->pvData==pv, AS(sa)); }
    hr = SafeArrayCopy(sa, &cp); P("  Copy vector: %s %s %s", H(hr), D(cp), AS(cp)); SafeArrayDestroy(cp);
    SafeArrayDestroy(sa);
    sa = SafeArrayCreate(VT_I4, 1, &bd); pv = sa->pvData;
    P("Create I4 pvData-after-desc=%lld", (long long)((char*)pv - (char*)sa));
    hr = SafeArrayDestroyData(sa); P("  DestroyData: %s %s", H(hr), D(sa));
    hr = SafeArrayDestroyData(sa); P("  DestroyData again: %s %s", H(hr), D(sa));
    /* There is a descriptor but no data left to duplicate. cp is tested before it is destroyed,
       since the copy may not have produced an array. */
    hr = SafeArrayCopy(sa, &cp); P("  Copy without data: %s %s", H(hr), D(cp)); if (cp) SafeArrayDestroy(cp);
    SafeArrayDestroy(sa);
    /* client descriptor */
    {
        /* A descriptor built by the caller on the stack, around the caller's own buffer. Zeroing
           it first leaves the lock count and lower bound at 0; the flags are then varied to see
           which of them reach the copy. */
        struct { SAFEARRAY s; } z; LONG buf[3] = {1,2,3}; memset(&z,0,sizeof z);
        z.s.cDims = 1; z.s.cbElements = 4; z.s.pvData = buf; z.s.rgsabound[0].cElements = 3; z.s.fFeatures = FADF_STATIC;
        hr = SafeArrayCopy(&z.s, &cp); P("Copy client STATIC desc: %s %s %s", H(hr), D(cp), cp?AS(cp):"");
        vt=0xAAAA; if (cp) { HRESULT h2=SafeArrayGetVartype(cp,&vt); P("  copy GetVartype %s vt=0x%04X", H(h2), vt); SafeArrayDestroy(cp);}
        z.s.fFeatures = 0;
        hr = SafeArrayCopy(&z.s, &cp); P("Copy client desc fF=0: %s %s", H(hr), D(cp)); if (cp) SafeArrayDestroy(cp);
        z.s.fFeatures = FADF_AUTO; hr = SafeArrayCopy(&z.s, &cp); P("Copy client desc AUTO: %s %s", H(hr), D(cp)); if (cp) SafeArrayDestroy(cp);
        z.s.fFeatures = FADF_EMBEDDED|FADF_FIXEDSIZE; hr = SafeArrayCopy(&z.s, &cp); P("Copy client desc EMBEDDED|FIXED: %s %s", H(hr), D(cp)); if (cp) SafeArrayDestroy(cp);
        /* Set again before the destroy and resize calls, because buf is stack memory and this flag
           tells the library that it must not free it. */
        z.s.fFeatures = FADF_STATIC;
        i = 1; LONG val = 0; hr = SafeArrayGetElement(&z.s, &i, &val); P("GetElement client desc [1]: %s val=%ld", H(hr), val);
        hr = SafeArrayDestroyData(&z.s); P("DestroyData client STATIC: %s %s buf=[%ld,%ld,%ld]", H(hr), D(&z.s), buf[0],buf[1],buf[2]);
        /* The same shrink from three elements to two is tried with and without FADF_FIXEDSIZE, so
           a different answer comes from that flag alone. */
        z.s.fFeatures = FADF_STATIC|FADF_FIXEDSIZE; { SAFEARRAYBOUND nb={2,0}; hr = SafeArrayRedim(&z.s,&nb); P("Redim FIXEDSIZE: %s", H(hr)); }
        z.s.fFeatures = FADF_STATIC; { SAFEARRAYBOUND nb={2,0}; hr = SafeArrayRedim(&z.s,&nb); P("Redim STATIC shrink: %s %s n=%lu", H(hr), D(&z.s), (unsigned long)z.s.rgsabound[0].cElements); }
        static const USHORT ff[] = {FADF_BSTR, FADF_VARIANT, FADF_UNKNOWN, FADF_DISPATCH, FADF_HAVEIID, FADF_HAVEIID|FADF_DISPATCH, FADF_RECORD, FADF_BSTR|FADF_VARIANT, FADF_STATIC};
        /* The library keeps an interface id or element type in the 16 bytes in front of a
           descriptor. The zeroed GUID placed there ensures that a look backwards reads known zeros
           inside w and not unrelated stack contents. */
        size_t k; for (k=0;k<sizeof ff/sizeof ff[0];k++) { struct { GUID g; SAFEARRAY s; } w; memset(&w,0,sizeof w); w.s.cDims=1; w.s.fFeatures=ff[k]; vt=0xAAAA; hr=SafeArrayGetVartype(&w.s,&vt); P("GetVartype client fF=0x%04X: %s vt=0x%04X", ff[k], H(hr), vt); }
    }
    /* CopyData */
    {
        /* Against a as the source: b has the same shape, c one element more, e the same count but
           a lower bound of 1, f smaller elements, and g elements that are pointers to strings. */
        SAFEARRAYBOUND b3={3,0}, b4={4,0}, b3l={3,1}; SAFEARRAY *a = SafeArrayCreate(VT_I4,1,&b3), *b = SafeArrayCreate(VT_I4,1,&b3), *c = SafeArrayCreate(VT_I4,1,&b4), *e = SafeArrayCreate(VT_I4,1,&b3l), *f = SafeArrayCreate(VT_I2,1,&b3), *g = SafeArrayCreate(VT_BSTR,1,&b3);
        for (i=0;i<3;i++){LONG x=i+1; SafeArrayPutElement(a,&i,&x);}
        hr = SafeArrayCopyData(a,b); P("CopyData same shape: %s %s", H(hr), AS(b));
        hr = SafeArrayCopyData(a,c); P("CopyData 3->4: %s", H(hr));
        hr = SafeArrayCopyData(c,a); P("CopyData 4->3: %s", H(hr));
        hr = SafeArrayCopyData(a,e); P("CopyData lb0->lb1: %s %s", H(hr), AS(e));
        hr = SafeArrayCopyData(a,f); P("CopyData I4->I2: %s %s", H(hr), AS(f));
        hr = SafeArrayCopyData(a,g); P("CopyData I4->BSTR: %s", H(hr));
        hr = SafeArrayCopyData(NULL,a); P("CopyData NULL: %s", H(hr));
        /* Lock and unlock stay paired around each copy, because the SafeArrayDestroy calls at the
           end of this block would fail on an array that is still locked. */
        SafeArrayLock(b); hr = SafeArrayCopyData(a,b); P("CopyData target locked: %s", H(hr)); SafeArrayUnlock(b);
        SafeArrayLock(a); hr = SafeArrayCopyData(a,b); P("CopyData source locked: %s", H(hr)); SafeArrayUnlock(a);
        { SAFEARRAY *h = SafeArrayCreate(VT_BSTR,1,&b3); BSTR s1 = SysAllocString(L"one"); LONG j=0; SafeArrayPutElement(h,&j,s1);
          /* Putting a string into an array stores a copy, so s1 still belongs to this code and is
             freed separately from h. */
          hr = SafeArrayCopyData(h,g); P("CopyData BSTR->BSTR: %s %s", H(hr), AS(g)); SysFreeString(s1); SafeArrayDestroy(h);}
        hr = SafeArrayCopy(a, NULL); P("Copy(a, NULL): %s", H(hr));
        SafeArrayLock(a); cp=NULL; hr = SafeArrayCopy(a, &cp); P("Copy locked: %s %s", H(hr), D(cp)); if(cp) SafeArrayDestroy(cp); SafeArrayUnlock(a);
        SafeArrayDestroy(a); SafeArrayDestroy(b); SafeArrayDestroy(c); SafeArrayDestroy(e); SafeArrayDestroy(f); SafeArrayDestroy(g);
    }
    /* Redim */
    {
        SAFEARRAYBOUND b2[2]={{2,0},{3,10}}; LONG ix[2]; SAFEARRAY *a = SafeArrayCreate(VT_I4,2,b2);
        /* The value encodes its position: index (0,10) holds 10 and (1,12) holds 112. After the
           resize, each printed number tells where it came from. */
        for (ix[0]=0;ix[0]<2;ix[0]++) for (ix[1]=10;ix[1]<13;ix[1]++){LONG v=ix[0]*100+ix[1]; SafeArrayPutElement(a,ix,&v);}
        /* Redim changes only the last dimension, and the descriptor stores dimensions in reverse,
           so rgsabound[0] is the one to watch. The total goes from 2*3 = 6 to 2*4 = 8 elements. */
        SAFEARRAYBOUND nb={4,20}; hr = SafeArrayRedim(a,&nb); P("Redim 2-dim -> {4,20}: %s rgsabound[0]={%lu,%ld} [1]={%lu,%ld} %s", H(hr), (unsigned long)a->rgsabound[0].cElements, a->rgsabound[0].lLbound, (unsigned long)a->rgsabound[1].cElements, a->rgsabound[1].lLbound, AS(a));
        hr = SafeArrayRedim(a,NULL); P("Redim NULL bound: %s", H(hr));
        hr = SafeArrayRedim(NULL,&nb); P("Redim NULL array: %s", H(hr));
        SafeArrayDestroy(a);
        SAFEARRAYBOUND b1={3,0}; a = SafeArrayCreate(VT_VARIANT,1,&b1);
        { VARIANT v; VariantInit(&v); V_VT(&v)=VT_I4; V_I4(&v)=5; i=2; SafeArrayPutElement(a,&i,&v); }
        SAFEARRAYBOUND n5={5,0}; hr = SafeArrayRedim(a,&n5); P("Redim VARIANT 3->5: %s %s", H(hr), AS(a));
        /* Interface elements are passed as the pointer itself, not as the address of a variable as
           with the LONG values. f's counts run on from here until u is destroyed, so each line has
           to be read against the one before it. */
        Fake f; fake_init(&f); SAFEARRAY *u = SafeArrayCreate(VT_UNKNOWN,1,&b1); i=2; hr = SafeArrayPutElement(u,&i,&f); P("Put UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
        /* The slot is already occupied by the same object, so the new reference and the release of
           the old one should both show in the counts. */
        hr = SafeArrayPutElement(u,&i,&f); P("Put UNKNOWN again same slot: %s addref=%ld release=%ld", H(hr), FC(f));
        IUnknown *got=NULL; hr = SafeArrayGetElement(u,&i,&got); P("Get UNKNOWN: %s same=%d addref=%ld release=%ld", H(hr), got==(IUnknown*)&f, FC(f)); if(got) IUnknown_Release(got);
        /* f is stored in slot 2, which the cut to one element removes, so the array's reference
           has to be released here. */
        SAFEARRAYBOUND n1={1,0}; hr = SafeArrayRedim(u,&n1); P("Redim UNKNOWN 3->1: %s addref=%ld release=%ld", H(hr), FC(f));
        /* f goes back into the slot that remains, then the array is copied. The copy needs a
           reference of its own and returns it when destroyed. hr reports only the copy. */
        i=0; hr = SafeArrayPutElement(u,&i,&f); hr = SafeArrayCopy(u,&cp); P("Copy UNKNOWN array: %s addref=%ld release=%ld %s", H(hr), FC(f), D(cp)); SafeArrayDestroy(cp); P("  destroy copy: addref=%ld release=%ld", FC(f));
        hr = SafeArrayPutElement(u,&i,NULL); P("Put NULL UNKNOWN: %s addref=%ld release=%ld", H(hr), FC(f));
        SafeArrayDestroy(u); SafeArrayDestroy(a);
        a = SafeArrayCreate(VT_BSTR,1,&b1); { BSTR x=SysAllocString(L"abc"); i=0; SafeArrayPutElement(a,&i,x); SysFreeString(x);} 
        { SAFEARRAYBOUND n0={0,0}; hr = SafeArrayRedim(a,&n0); P("Redim BSTR ->0: %s %s", H(hr), AS(a)); } SafeArrayDestroy(a);
        a = SafeArrayCreate(VT_VARIANT,1,&b1); { VARIANT v; VariantInit(&v); V_VT(&v)=15; i=0; hr = SafeArrayPutElement(a,&i,&v); P("Put VARIANT vt=15: %s", H(hr));
          V_VT(&v)=VT_BYREF|VT_VARIANT; V_VARIANTREF(&v)=NULL; hr = SafeArrayPutElement(a,&i,&v); P("Put VARIANT BYREF|VARIANT null: %s", H(hr));
          LONG x=5; V_VT(&v)=VT_I4; V_I4(&v)=1; hr = SafeArrayPutElement(a,NULL,&v); P("Put NULL indices: %s", H(hr)); (void)x;
          hr = SafeArrayGetElement(a,&i,NULL); P("Get NULL pv: %s", H(hr));
          /* The output variant already holds a string. Whether it is freed or merely overwritten
             can't be seen here; extra repeats the question with a counted object. */
          VARIANT g; VariantInit(&g); V_VT(&g)=VT_BSTR; V_BSTR(&g)=SysAllocString(L"old"); i=1; hr = SafeArrayGetElement(a,&i,&g); P("Get into BSTR variant: %s %s", H(hr), VS(&g));
          /* SafeArrayPutElement locks the array itself while it works. A cLocks of 1 afterwards
             means that its own lock was undone and only the caller's is left. */
          SafeArrayLock(a); V_VT(&v)=VT_I4; V_I4(&v)=3; hr = SafeArrayPutElement(a,&i,&v); P("Put while locked: %s cLocks=%lu", H(hr), (unsigned long)a->cLocks); SafeArrayUnlock(a);
        }
        SafeArrayDestroy(a);
        a = SafeArrayCreate(VT_I4,1,&b1); { LONG x=1; i=0; (void)x; 
          /* From here on one argument at a time is missing, so that each failure code can be tied
             to a single null. */
          hr = SafeArrayPtrOfIndex(a,&i,NULL); P("PtrOfIndex NULL out: %s", H(hr)); hr = SafeArrayPtrOfIndex(a,NULL,&pv); P("PtrOfIndex NULL idx: %s", H(hr));
          hr = SafeArrayGetLBound(a,1,NULL); P("GetLBound NULL out: %s", H(hr)); hr = SafeArrayAccessData(a,NULL); P("AccessData NULL out: %s", H(hr));
          hr = SafeArrayGetVartype(a,NULL); P("GetVartype NULL out: %s", H(hr)); hr = SafeArrayGetVartype(NULL,&vt); P("GetVartype NULL: %s", H(hr));
          hr = SafeArrayLock(NULL); P("Lock NULL: %s", H(hr)); hr = SafeArrayUnlock(NULL); P("Unlock NULL: %s", H(hr)); hr = SafeArrayDestroyData(NULL); P("DestroyData NULL: %s", H(hr)); hr = SafeArrayDestroyDescriptor(NULL); P("DestroyDescriptor NULL: %s", H(hr));
          hr = SafeArrayAllocData(NULL); P("AllocData NULL: %s", H(hr));
          { unsigned long n; for (n=0;n<200000;n++){ hr=SafeArrayLock(a); if (FAILED(hr)) break; } P("Lock loop: failed after %lu with %s cLocks=%lu", n, H(hr), (unsigned long)a->cLocks); while (a->cLocks) SafeArrayUnlock(a); }
        }
        /* a still has its data block, which asks whether the descriptor can be released without
           the data having been destroyed first. */
        hr = SafeArrayDestroyDescriptor(a); P("DestroyDescriptor with data: %s", H(hr));
        { SAFEARRAYBOUND z2[2]={{0,0},{3,0}}; a = SafeArrayCreate(VT_I4,2,z2); P("Create 2-dim with 0 elements: %s", D(a)); if (a) SafeArrayDestroy(a);}
        { SAFEARRAYBOUND neg={3,-2147483647-1}; a = SafeArrayCreate(VT_I4,1,&neg); LONG ub=0; hr=SafeArrayGetUBound(a,1,&ub); P("Create lb=INT_MIN: %s ub hr %s ub=%ld", D(a), H(hr), ub); i=-2147483647-1; LONG x=7; hr=SafeArrayPutElement(a,&i,&x); P("  Put at INT_MIN: %s", H(hr)); SafeArrayDestroy(a);}
        { SAFEARRAYBOUND wrap={3,2147483646}; a = SafeArrayCreate(VT_I4,1,&wrap); LONG ub=0; hr=SafeArrayGetUBound(a,1,&ub); P("Create lb=INT_MAX-1 n=3: %s ub hr %s ub=%ld", D(a), H(hr), ub); if (a) { i=2147483647; LONG x=7; hr=SafeArrayPutElement(a,&i,&x); P("  Put at INT_MAX: %s", H(hr)); i=-2147483647-1; hr=SafeArrayPutElement(a,&i,&x); P("  Put at INT_MIN: %s", H(hr)); SafeArrayDestroy(a);} }
    }
}

/* Looks at lengths, terminators, oversized requests and reallocation of BSTR values. b is reused,
   so most steps end by freeing it; the reallocation steps work on the string left by the step
   before. */
static void bstr_misc(void) {
    BSTR b; INT r;
    /* b[3] lies just past the three requested characters and is the terminator. The characters
       themselves are not printed because a NULL source leaves them unset. */
    b = SysAllocStringLen(NULL, 3); P("AllocLen(NULL,3): len=%u term=0x%04X", SysStringLen(b), b[3]); SysFreeString(b);
    /* With an odd byte count the character length rounds down, 3 / 2 = 1. The two bytes after the
       content show how the terminator is written when it does not start on a character boundary. */
    b = SysAllocStringByteLen(NULL, 3); P("AllocByteLen(NULL,3): blen=%u len=%u b3=%02X b4=%02X", SysStringByteLen(b), SysStringLen(b), ((BYTE*)b)[3], ((BYTE*)b)[4]); SysFreeString(b);
    b = SysAllocStringByteLen("abc", 3); P("AllocByteLen(abc,3): blen=%u len=%u b3=%02X b4=%02X", SysStringByteLen(b), SysStringLen(b), ((BYTE*)b)[3], ((BYTE*)b)[4]); SysFreeString(b);
    b = SysAllocStringByteLen("abcd", 4); P("AllocByteLen(abcd,4): blen=%u len=%u b4=%02X b5=%02X", SysStringByteLen(b), SysStringLen(b), ((BYTE*)b)[4], ((BYTE*)b)[5]); SysFreeString(b);
    b = SysAllocString(NULL); P("AllocString(NULL): %s", b ? "non-NULL" : "NULL");
    b = SysAllocString(L""); P("AllocString(\"\"): %s len=%u", b ? "non-NULL" : "NULL", SysStringLen(b)); SysFreeString(b);
    b = SysAllocStringLen(NULL, 0); P("AllocLen(NULL,0): %s", b ? "non-NULL" : "NULL"); SysFreeString(b);
    b = SysAllocStringByteLen(NULL, 0); P("AllocByteLen(NULL,0): %s", b ? "non-NULL" : "NULL"); SysFreeString(b);
    /* The length is passed explicitly and stored with the string, so the embedded null counts and
       the result is 3, not 1. */
    b = SysAllocStringLen(L"a\0b", 3); P("AllocLen(a\\0b,3): len=%u", SysStringLen(b)); SysFreeString(b);
    /* 0x7FFFFFFF characters take 0xFFFFFFFE bytes, leaving no room in 32 bits for prefix and
       terminator. 0x80000000 characters double to exactly 0 in 32 bits, so an unchecked
       multiplication would ask for a tiny block. */
    b = SysAllocStringLen(NULL, 0x7FFFFFFF); P("AllocLen(NULL,0x7FFFFFFF): %s", b ? "non-NULL" : "NULL"); SysFreeString(b);
    b = SysAllocStringLen(NULL, 0x80000000u); P("AllocLen(NULL,0x80000000): %s", b ? "non-NULL" : "NULL"); SysFreeString(b);
    b = SysAllocStringByteLen(NULL, 0xFFFFFFFFu); P("AllocByteLen(NULL,0xFFFFFFFF): %s", b ? "non-NULL" : "NULL"); SysFreeString(b);
    P("StringLen(NULL)=%u ByteLen(NULL)=%u", SysStringLen(NULL), SysStringByteLen(NULL));
    /* The new text lies inside the string being replaced, so it must be copied before the old
       block is freed. A correct result is "ello" with length 4. */
    b = SysAllocString(L"hello"); r = SysReAllocString(&b, b + 1); P("ReAlloc overlap: r=%d %ls len=%u", r, b, SysStringLen(b));
    r = SysReAllocString(&b, NULL); P("ReAlloc(NULL src): r=%d b=%s", r, b ? "non-NULL" : "NULL"); if (b) P("  len=%u", SysStringLen(b));
    /* A NULL source gives a length but no text. The precision in %.3ls keeps the print within the
       three characters, whatever they hold. */
    SysFreeString(b); b = SysAllocString(L"hello"); r = SysReAllocStringLen(&b, NULL, 3); P("ReAllocLen(NULL,3): r=%d len=%u content=%.3ls term=0x%04X", r, SysStringLen(b), b, b[3]);
    /* Only the first three characters are shown, since growing to eight without a source leaves
       the others undefined. */
    r = SysReAllocStringLen(&b, NULL, 8); P("ReAllocLen(NULL,8): r=%d len=%u first3=%.3ls term=0x%04X", r, SysStringLen(b), b, b[8]);
    r = SysReAllocStringLen(&b, b + 1, 2); P("ReAllocLen(overlap,2): r=%d len=%u %.2ls", r, SysStringLen(b), b);
    SysFreeString(b); b = NULL; r = SysReAllocString(&b, L"x"); P("ReAlloc(&NULL, x): r=%d %ls", r, b); SysFreeString(b);
    b = NULL; r = SysReAllocStringLen(&b, NULL, 2); P("ReAllocLen(&NULL, NULL, 2): r=%d %s", r, b?"non-NULL":"NULL"); SysFreeString(b);
    /* The request is too large to satisfy. Printing b afterwards shows whether the old string "x"
       outlives a failed reallocation. */
    b = SysAllocString(L"x"); r = SysReAllocStringLen(&b, L"abc", 0x80000000u); P("ReAllocLen huge: r=%d %ls", r, b); SysFreeString(b);
    SysFreeString(NULL); P("SysFreeString(NULL) ok");
    r = SysReAllocString(NULL, L"x"); P("ReAlloc(NULL ptr): r=%d", r);
    r = SysReAllocStringLen(NULL, L"x", 1); P("ReAllocLen(NULL ptr): r=%d", r);
}

/* error info */
typedef struct { IErrorInfoVtbl *lpVtbl; LONG ref, rel; } FE;
static HRESULT WINAPI E_QI(IErrorInfo *t, REFIID r, void **pp){(void)r;*pp=t;((FE*)t)->ref++;return S_OK;}
static ULONG WINAPI E_AR(IErrorInfo *t){return ++((FE*)t)->ref;}
/* Counts releases separately, because a thread's exit may drop the reference without any call in
   this program. g_fe is static and is not freed at zero. */
static ULONG WINAPI E_RL(IErrorInfo *t){((FE*)t)->rel++; return --((FE*)t)->ref;}
static HRESULT WINAPI E_G(IErrorInfo *t, GUID *g){(void)t;(void)g;return E_NOTIMPL;}
static HRESULT WINAPI E_S(IErrorInfo *t, BSTR *g){(void)t;(void)g;return E_NOTIMPL;}
static HRESULT WINAPI E_C(IErrorInfo *t, DWORD *g){(void)t;(void)g;return E_NOTIMPL;}
/* E_S stands in for GetSource, GetDescription and GetHelpFile, which share one signature and sit
   next to each other in the interface. */
static IErrorInfoVtbl EV = {E_QI,E_AR,E_RL,E_G,E_S,E_S,E_S,E_C};
static FE g_fe;
/* The error object belongs to a thread. The first call asks whether the new thread starts without
   one; the fake is then set and deliberately left there, so err_misc can see if thread exit
   releases it. The shared print buffers are usable here because the main thread is waiting. */
static DWORD WINAPI th_set(LPVOID p){ (void)p; IErrorInfo *x=NULL; HRESULT hr = GetErrorInfo(0,&x); P("  thread GetErrorInfo: %s %s", H(hr), x?"obj":"NULL"); hr = SetErrorInfo(0,(IErrorInfo*)&g_fe); P("  thread SetErrorInfo(fake): %s ref=%ld", H(hr), g_fe.ref); return 0; }

/* Follows one error object through its unset fields, its setters and the thread's error slot. c
   and e are two interfaces of the same object, each holding a reference that is released at the
   end. */
static void err_misc(void) {
    ICreateErrorInfo *c = NULL; IErrorInfo *e = NULL, *e2 = NULL; HRESULT hr; BSTR b; GUID g; DWORD ctx; ULONG n;
    CoInitialize(NULL);
    hr = CreateErrorInfo(&c); P("CreateErrorInfo: %s", H(hr));
    hr = ICreateErrorInfo_QueryInterface(c, &IID_IErrorInfo, (void**)&e); P("QI IErrorInfo: %s", H(hr));
    /* Starting from 1 separates three outcomes: set to NULL, not written, or a real string. Only
       the last may be measured and freed. */
    b = (BSTR)1; hr = IErrorInfo_GetDescription(e, &b); P("GetDescription unset: %s %s", H(hr), b==NULL?"NULL":(b==(BSTR)1?"untouched":"BSTR")); if (b && b!=(BSTR)1) { P("  len=%u", SysStringLen(b)); SysFreeString(b);} 
    b = (BSTR)1; hr = IErrorInfo_GetSource(e, &b); P("GetSource unset: %s %s", H(hr), b==NULL?"NULL":(b==(BSTR)1?"untouched":"BSTR"));
    b = (BSTR)1; hr = IErrorInfo_GetHelpFile(e, &b); P("GetHelpFile unset: %s %s", H(hr), b==NULL?"NULL":(b==(BSTR)1?"untouched":"BSTR"));
    memset(&g, 0xAA, sizeof g); hr = IErrorInfo_GetGUID(e, &g); P("GetGUID unset: %s d1=0x%08lX d4[7]=%02X", H(hr), (unsigned long)g.Data1, g.Data4[7]);
    ctx = 0xAAAA; hr = IErrorInfo_GetHelpContext(e, &ctx); P("GetHelpContext unset: %s %lu", H(hr), (unsigned long)ctx);
    hr = IErrorInfo_GetDescription(e, NULL); P("GetDescription(NULL): %s", H(hr));
    hr = IErrorInfo_GetGUID(e, NULL); P("GetGUID(NULL): %s", H(hr));
    hr = IErrorInfo_GetHelpContext(e, NULL); P("GetHelpContext(NULL): %s", H(hr));
    /* The setter takes no length and so stops at the first null character: the stored description
       is "a", length 1, although three characters were passed. */
    hr = ICreateErrorInfo_SetDescription(c, (LPOLESTR)L"a\0b"); b=NULL; IErrorInfo_GetDescription(e,&b); P("SetDescription(a\\0b): %s len=%u", H(hr), SysStringLen(b)); SysFreeString(b);
    hr = ICreateErrorInfo_SetDescription(c, (LPOLESTR)L""); b=(BSTR)1; IErrorInfo_GetDescription(e,&b); P("SetDescription(\"\"): %s %s", H(hr), b==NULL?"NULL":"BSTR"); if (b && b!=(BSTR)1) SysFreeString(b);
    hr = ICreateErrorInfo_SetDescription(c, NULL); b=(BSTR)1; IErrorInfo_GetDescription(e,&b); P("SetDescription(NULL): %s %s", H(hr), b==NULL?"NULL":"BSTR"); if (b && b!=(BSTR)1) SysFreeString(b);
    hr = ICreateErrorInfo_SetSource(c, (LPOLESTR)L"src"); b=NULL; hr = IErrorInfo_GetSource(e,&b); P("GetSource: %s %ls", H(hr), b); SysFreeString(b);
    { IUnknown *u=NULL; void *p=NULL; hr = IErrorInfo_QueryInterface(e, &IID_IUnknown, (void**)&u); P("QI IUnknown: %s same-as-c=%d same-as-e=%d", H(hr), (void*)u==(void*)c, (void*)u==(void*)e); if (u) IUnknown_Release(u);
      hr = IErrorInfo_QueryInterface(e, &IID_ISupportErrorInfo, &p); P("QI ISupportErrorInfo: %s p=%s", H(hr), p?"set":"NULL");
      if (p) { ISupportErrorInfo *se=(ISupportErrorInfo*)p; hr = ISupportErrorInfo_InterfaceSupportsErrorInfo(se, &IID_IErrorInfo); P("  InterfaceSupportsErrorInfo(IID_IErrorInfo): %s", H(hr)); hr = ISupportErrorInfo_InterfaceSupportsErrorInfo(se, &IID_IUnknown); P("  InterfaceSupportsErrorInfo(IID_IUnknown): %s", H(hr)); ISupportErrorInfo_Release(se); }
      hr = IErrorInfo_QueryInterface(e, &IID_ICreateErrorInfo, &p); P("QI back ICreateErrorInfo: %s same=%d", H(hr), p==(void*)c); if (p) IUnknown_Release((IUnknown*)p); }
    n = IErrorInfo_AddRef(e); P("AddRef -> %lu", n); n = IErrorInfo_Release(e); P("Release -> %lu", n);
    /* COM has no call to read a reference count, so it is taken from AddRef's return value and
       undone at once. n includes that temporary reference, hence n - 1. */
    hr = SetErrorInfo(0, e); n = IErrorInfo_AddRef(e); IErrorInfo_Release(e); P("SetErrorInfo: %s ref after = %lu", H(hr), n - 1);
    /* Fetching hands the slot's reference to the caller and empties the slot, which is why the
       next call asks what an empty slot returns. */
    hr = GetErrorInfo(0, &e2); n = IErrorInfo_AddRef(e); IErrorInfo_Release(e); P("GetErrorInfo: %s same=%d ref after=%lu", H(hr), e2==e, n-1);
    e2 = (IErrorInfo*)1; hr = GetErrorInfo(0, &e2); P("GetErrorInfo empty: %s %s", H(hr), e2==NULL?"NULL":"set");
    hr = GetErrorInfo(0, NULL); P("GetErrorInfo(0,NULL): %s", H(hr));
    hr = GetErrorInfo(1, &e2); P("GetErrorInfo(1,...): %s", H(hr));
    hr = SetErrorInfo(1, e); P("SetErrorInfo(1,e): %s", H(hr));
    /* Checks that the call with a nonzero reserved argument did not store the object in spite of
       its result code. */
    e2=NULL; hr = GetErrorInfo(0,&e2); P("  after SetErrorInfo(1): Get %s %s", H(hr), e2?"obj":"NULL"); if (e2) IErrorInfo_Release(e2);
    SetErrorInfo(0, e); hr = SetErrorInfo(0, NULL); n = IErrorInfo_AddRef(e); IErrorInfo_Release(e); P("SetErrorInfo(0,NULL): %s ref=%lu", H(hr), n-1);
    e2 = (IErrorInfo*)1; hr = GetErrorInfo(0, &e2); P("  Get after clear: %s %s", H(hr), e2==NULL?"NULL":"set");
    /* Setting the same object again has to release the slot's old reference and take a new one, so
       the count should match that of a single set. */
    SetErrorInfo(0, e); SetErrorInfo(0, e); n = IErrorInfo_AddRef(e); IErrorInfo_Release(e); P("SetErrorInfo twice same: ref=%lu", n-1); SetErrorInfo(0,NULL);
    hr = CreateErrorInfo(NULL); P("CreateErrorInfo(NULL): %s", H(hr));
    /* The fake must be complete before the thread starts, since th_set passes it to the library
       straight away. */
    g_fe.lpVtbl=&EV; g_fe.ref=1; g_fe.rel=0;
    { HANDLE t = CreateThread(NULL,0,th_set,NULL,0,NULL); WaitForSingleObject(t, INFINITE); CloseHandle(t); P("after thread exit: fake ref=%ld releases=%ld", g_fe.ref, g_fe.rel); }
    e2=NULL; hr = GetErrorInfo(0,&e2); P("main GetErrorInfo after thread: %s %s", H(hr), e2?"obj":"NULL");
    n = IErrorInfo_Release(e); P("Release e -> %lu", n); n = ICreateErrorInfo_Release(c); P("Release c -> %lu", n);
}

static void ptr_misc(void) {
    static const char ro[16] = "readonly";
    /* res is address space without memory behind it. one spans two 4096-byte pages, of which only
       the first is committed, so a readable page is followed directly by an unreadable one. */
    char rw[16]; void *res = VirtualAlloc(NULL, 8192, MEM_RESERVE, PAGE_READWRITE); char *one = VirtualAlloc(NULL, 8192, MEM_RESERVE, PAGE_NOACCESS); VirtualAlloc(one, 4096, MEM_COMMIT, PAGE_READWRITE);
    P("IsBadReadPtr(NULL,0)=%d (NULL,1)=%d (rw,0)=%d (rw,16)=%d (ro,16)=%d (reserved,1)=%d (0x1,1)=%d (bad,0)=%d", IsBadReadPtr(NULL,0), IsBadReadPtr(NULL,1), IsBadReadPtr(rw,0), IsBadReadPtr(rw,16), IsBadReadPtr(ro,16), IsBadReadPtr(res,1), IsBadReadPtr((void*)1,1), IsBadReadPtr(res,0));
    P("IsBadWritePtr(NULL,0)=%d (NULL,1)=%d (rw,0)=%d (rw,16)=%d (ro,16)=%d (reserved,1)=%d (bad,0)=%d", IsBadWritePtr(NULL,0), IsBadWritePtr(NULL,1), IsBadWritePtr(rw,0), IsBadWritePtr(rw,16), IsBadWritePtr((void*)ro,16), IsBadWritePtr(res,1), IsBadWritePtr(res,0));
    /* Offset 4090 plus 6 bytes ends exactly at the page boundary, 4096. A seventh byte falls in
       the uncommitted page, so the two answers should differ. */
    P("straddle: read(one+4090,6)=%d read(one+4090,7)=%d write(one+4090,7)=%d", IsBadReadPtr(one+4090,6), IsBadReadPtr(one+4090,7), IsBadWritePtr(one+4090,7));
    /* Start plus length passes the end of the address space, so a range check that adds them
       without care would wrap around to a low address. */
    P("wrap: read(rw, ~0)=%d", IsBadReadPtr(rw, (UINT_PTR)-1));
}

static void extra(void);
int main(int argc, char **argv) {
    char *line;
    /* The crash filter and the error mode are in place before any scenario runs: a fault ends with
       a printed code and an exit status, not a dialog that would hold up an unattended run. */
    setup_stdio(); SetUnhandledExceptionFilter(crash_filter); SetErrorMode(SEM_FAILCRITICALERRORS|SEM_NOGPFAULTERRORBOX);
    (void)argc; (void)argv;
    while ((line = read_line(stdin)) != NULL) {
        int v;
        /* %i accepts decimal as well as 0x notation. Unknown commands are echoed with a question
           mark and the loop continues. */
        if (sscanf(line, "sweep %i", &v) == 1) sweep(v);
        else if (!strcmp(line, "variant")) variant_misc();
        else if (!strcmp(line, "sa")) sa_misc();
        else if (!strcmp(line, "bstr")) bstr_misc();
        else if (!strcmp(line, "err")) err_misc();
        else if (!strcmp(line, "ptr")) ptr_misc();
        else if (!strcmp(line, "extra")) extra();
        else P("? %s", line);
    }
    return 0;
}
/* Follow-up questions to the groups above: output variants that already own something, odd byte
   lengths passing through arrays, and resizing or writing where the descriptor has no memory of
   its own. */
static void extra(void) {
    HRESULT hr; LONG i = 0; SAFEARRAYBOUND b1 = {2, 0};
    SAFEARRAY *a = SafeArrayCreate(VT_VARIANT, 1, &b1);
    Fake f; fake_init(&f);
    VARIANT out; VariantInit(&out); V_VT(&out) = VT_UNKNOWN; V_UNKNOWN(&out) = (IUnknown*)&f;
    /* New VARIANT elements are empty, so nothing is gained by the read. A release count of 1 would
       mean that the object in out was let go before it was overwritten. */
    hr = SafeArrayGetElement(a, &i, &out); P("GetElement VARIANT into UNKNOWN out: %s out %s releases=%ld", H(hr), VS(&out), f.releases);
    V_VT(&out) = 15; hr = SafeArrayGetElement(a, &i, &out); P("GetElement VARIANT into vt=15 out: %s out vt=0x%04X", H(hr), V_VT(&out));
    SafeArrayDestroy(a);
    a = SafeArrayCreate(VT_BSTR, 1, &b1);
    { BSTR odd = SysAllocStringByteLen("abc", 3), got = NULL; hr = SafeArrayPutElement(a, &i, odd); hr = SafeArrayGetElement(a, &i, &got); P("BSTR odd put/get: %s bytelen=%u", H(hr), SysStringByteLen(got)); SysFreeString(got);
      /* Byte lengths are compared after put and get and again after a whole-array copy, because
         the two may take different routes to duplicate a string. */
      SAFEARRAY *cp = NULL; SafeArrayCopy(a, &cp); SafeArrayGetElement(cp, &i, &got); P("BSTR odd via SafeArrayCopy: bytelen=%u", SysStringByteLen(got)); SysFreeString(got); SafeArrayDestroy(cp); SysFreeString(odd); }
    SafeArrayDestroy(a);
    { LONG buf[2] = {1,2}; SAFEARRAY z; memset(&z,0,sizeof z); z.cDims=1; z.cbElements=4; z.pvData=buf; z.rgsabound[0].cElements=2; z.fFeatures=FADF_STATIC;
      /* Growing from two elements to four can't be done inside buf. same tells whether the
         descriptor still points there, and n which count it claims afterwards. */
      SAFEARRAYBOUND nb={4,0}; hr = SafeArrayRedim(&z,&nb); P("Redim STATIC grow: %s %s same=%d n=%lu", H(hr), D(&z), z.pvData==buf, (unsigned long)z.rgsabound[0].cElements); }
    { SAFEARRAY z; memset(&z,0,sizeof z); SAFEARRAYBOUND nb={4,0}; hr = SafeArrayRedim(&z,&nb); P("Redim zeroed: %s", H(hr)); }
    { SAFEARRAY *d = NULL; SafeArrayAllocDescriptorEx(VT_I4, 1, &d); d->rgsabound[0].cElements = 2; LONG x = 5; hr = SafeArrayPutElement(d, &i, &x); P("Put with no data: %s", H(hr)); SafeArrayDestroyDescriptor(d); }
}
