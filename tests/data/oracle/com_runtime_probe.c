/* The platform's answers about the COM client runtime: creation before
 * CoInitializeEx, apartment counting, CLSIDFromString / IIDFromString over
 * well-formed and malformed texts, ProgID lookups (with and without CLSID and
 * CurVer keys), StringFromGUID2 buffer sizes, and CoCreateInstance /
 * CoGetClassObject for a missing module, a module without DllGetClassObject
 * (nogco.dll, below), a class without InprocServer32 and an unregistered
 * class. Our own code, built with mingw-w64 (-lole32 -luuid -ladvapi32) and
 * run under Wine's ole32/combase; its output is com_runtime.txt. The keys are
 * written under HKEY_CLASSES_ROOT directly. StringFromCLSID with a null out
 * pointer crashed the platform and was taken out.
 *
 * nogco.dll, built with -shared from:
 *   #include <windows.h>
 *   __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow(void) { return S_OK; }
 */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <wchar.h>

/* Prints, as text lines, what the COM runtime answers to one fixed sequence of calls. main first
   writes the registry keys that define the cases, then makes calls before any apartment has been
   entered, then exercises CoInitializeEx and its balancing. Text conversion, ProgID lookup,
   activation and task memory follow. The order is part of the question, because the apartment
   count left by one group is the state in which the next group runs. Output arguments are often
   preloaded with a marker value, so the printed result also tells whether a failing call wrote to
   them. */
static void pr(const char* what, HRESULT hr) { printf("%s => 0x%08lX\n", what, (unsigned long)hr); }
/* Missing parent keys are created on the way. An empty name writes the key's default value, and
   null data would create the key alone. REG_SZ sizes are in bytes and include the terminator: L"x"
   gives (1+1)*2 = 4. */
static void setkey(const wchar_t* path, const wchar_t* name, const wchar_t* data) {
    HKEY k; RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL);
    if (data) RegSetValueExW(k, name, 0, REG_SZ, (const BYTE*)data, (DWORD)((wcslen(data)+1)*2));
    RegCloseKey(k);
}
/* The loop in main stops at the NULL, so new texts go before it; entry 0 must stay a valid GUID
   because main also uses it by index. The malformed GUID texts are mostly variations of that
   entry. The last three are not GUIDs at all, and two of them name ProgID keys that main writes,
   which shows whether a string conversion falls back on a ProgID lookup. */
static const wchar_t* strs[] = {
    L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}", L"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}",
    L"DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD", L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30B}",
    L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BDX}", L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}x",
    L"{DB8CBF1DD6D3-11D4-AA51-00A024EE30BD}", L"{DB8CBF1D-D6D3-11D4-AA5100A024EE30BD}",
    L"{DB8CBF1G-D6D3-11D4-AA51-00A024EE30BD}", L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BG}",
    L"(DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD)", L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD)",
    L"", L"{}", L"{ DB8CBF1D-D6D3-11D4-AA51-00A024EE30B}", L"{+B8CBF1D-D6D3-11D4-AA51-00A024EE30BD}",
    L"{00000000-0000-0000-0000-000000000000}", L"{DB8CBF1D-D6D3-11D4-AA51_00A024EE30BD}",
    L"Not.A.ProgID", L"Probe.Class", L"Probe.Bad",
    NULL };
int main(void) {
    IUnknown* u = NULL; HRESULT hr; CLSID c; wchar_t buf[64]; LPOLESTR s;
    /* The five ids differ only in Data1, from 0x12345678 to 0x1234567C, and must match the texts
       in the keys below. Printing Data1 is therefore enough to tell which one a lookup returned. */
    CLSID probe = {0x12345678,0x1234,0x1234,{0x12,0x34,0x12,0x34,0x56,0x78,0x9a,0xbc}};
    CLSID probe2 = {0x12345679,0x1234,0x1234,{0x12,0x34,0x12,0x34,0x56,0x78,0x9a,0xbc}};
    CLSID probe3 = {0x1234567a,0x1234,0x1234,{0x12,0x34,0x12,0x34,0x56,0x78,0x9a,0xbc}};
    CLSID probe4 = {0x1234567b,0x1234,0x1234,{0x12,0x34,0x12,0x34,0x56,0x78,0x9a,0xbc}};
    CLSID probe5 = {0x1234567c,0x1234,0x1234,{0x12,0x34,0x12,0x34,0x56,0x78,0x9a,0xbc}};
    setkey(L"CLSID\\{12345678-1234-1234-1234-123456789ABC}\\InprocServer32", L"", L"C:\\nonexistent\\missing.dll");
    setkey(L"CLSID\\{12345679-1234-1234-1234-123456789ABC}\\InprocServer32", L"", L"nogco.dll");
    /* This class has a key but no InprocServer32, while 7C on the next line has an InprocServer32
       whose path is empty, so the two conditions can be told apart. */
    setkey(L"CLSID\\{1234567A-1234-1234-1234-123456789ABC}", L"", L"no inproc");
    setkey(L"CLSID\\{1234567C-1234-1234-1234-123456789ABC}\\InprocServer32", L"", L"");
    setkey(L"CLSID\\{1234567B-1234-1234-1234-123456789ABC}\\ProgID", L"", L"Probe.Class.1");
    /* Probe.Class names 7B itself, but its CurVer leads to Probe.Class.1, which names 7A. A lookup
       printing 1234567B used the key's own CLSID; one printing 1234567A followed CurVer. */
    setkey(L"Probe.Class\\CLSID", L"", L"{1234567B-1234-1234-1234-123456789ABC}");
    setkey(L"Probe.Class\\CurVer", L"", L"Probe.Class.1");
    setkey(L"Probe.Class.1\\CLSID", L"", L"{1234567A-1234-1234-1234-123456789ABC}");
    setkey(L"Probe.Bad\\CLSID", L"", L"garbage");
    setkey(L"Probe.NoClsid", L"", L"x");
    /* CurOnly can be resolved only through CurVer. CurBad is the reverse: its CurVer names a
       ProgID without a key, but it has a CLSID of its own. */
    setkey(L"Probe.CurOnly\\CurVer", L"", L"Probe.Class.1");
    setkey(L"Probe.CurBad\\CurVer", L"", L"Probe.Nothing");
    setkey(L"Probe.CurBad\\CLSID", L"", L"{1234567B-1234-1234-1234-123456789ABC}");

    /* These calls must stay ahead of the first CoInitializeEx, since they ask what works on a
       thread that has entered no apartment. */
    pr("CoCreateInstance uninit", CoCreateInstance(&probe4, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&u));
    pr("CoGetClassObject uninit", CoGetClassObject(&probe4, CLSCTX_INPROC_SERVER, NULL, &IID_IUnknown, (void**)&u));
    pr("CLSIDFromProgID uninit Probe.Class", CLSIDFromProgID(L"Probe.Class", &c));
    pr("CLSIDFromString uninit guid", CLSIDFromString(strs[0], &c));
    pr("CoUninitialize-before (void)", 0); CoUninitialize();
    pr("CoInitializeEx MTA", CoInitializeEx(NULL, COINIT_MULTITHREADED));
    pr("CoInitializeEx MTA again", CoInitializeEx(NULL, COINIT_MULTITHREADED));
    pr("CoInitializeEx STA after MTA", CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
    pr("CoInitializeEx bad flags 0x100", CoInitializeEx(NULL, 0x100));
    pr("CoInitializeEx reserved nonnull", CoInitializeEx((void*)1, COINIT_MULTITHREADED));
    /* Two calls balance the two plain MTA requests; the STA request is refused on an MTA thread
       and adds nothing to the count. If one of the calls with odd arguments was counted too, the
       runtime is still up, and the creation call below shows it. */
    CoUninitialize(); CoUninitialize();
    pr("CoCreateInstance after balanced uninit (still 1?)", CoCreateInstance(&probe4, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&u));
    for (int i = 0; strs[i]; ++i) {
        /* An untouched result prints Data1 as ABABABAB and a cleared one as 00000000, so failures
           that write differ from those that don't. */
        memset(&c, 0xAB, sizeof c);
        hr = CLSIDFromString(strs[i], &c);
        printf("CLSIDFromString \"%ls\" => 0x%08lX %08lX\n", strs[i], (unsigned long)hr, (unsigned long)c.Data1);
        memset(&c, 0xAB, sizeof c);
        hr = IIDFromString(strs[i], &c);
        printf("IIDFromString \"%ls\" => 0x%08lX %08lX\n", strs[i], (unsigned long)hr, (unsigned long)c.Data1);
    }
    memset(&c, 0xAB, sizeof c);
    printf("CLSIDFromString NULL => 0x%08lX %08lX\n", (unsigned long)CLSIDFromString(NULL, &c), (unsigned long)c.Data1);
    memset(&c, 0xAB, sizeof c);
    printf("IIDFromString NULL => 0x%08lX %08lX\n", (unsigned long)IIDFromString(NULL, &c), (unsigned long)c.Data1);
    const wchar_t* progs[] = {L"Probe.Class", L"Probe.Class.1", L"Probe.Bad", L"Probe.NoClsid", L"Probe.CurOnly", L"Probe.CurBad", L"Not.A.ProgID", L"", L"{12345678-1234-1234-1234-123456789ABC}", NULL};
    for (int i = 0; progs[i]; ++i) {
        memset(&c, 0xAB, sizeof c);
        hr = CLSIDFromProgID(progs[i], &c);
        printf("CLSIDFromProgID \"%ls\" => 0x%08lX %08lX\n", progs[i], (unsigned long)hr, (unsigned long)c.Data1);
    }
    printf("CLSIDFromProgID NULL => 0x%08lX\n", (unsigned long)CLSIDFromProgID(NULL, &c));
    printf("CLSIDFromProgID out NULL => 0x%08lX\n", (unsigned long)CLSIDFromProgID(L"Probe.Class", NULL));
    /* The marker 1 is not a readable string, so the text is printed only on success. The next
       lookups print the raw pointer instead, which shows whether it was left at 1 or set to null. */
    s = (LPOLESTR)1; hr = ProgIDFromCLSID(&probe4, &s); printf("ProgIDFromCLSID 7B => 0x%08lX %ls\n", (unsigned long)hr, SUCCEEDED(hr) ? s : L"-");
    s = (LPOLESTR)1; hr = ProgIDFromCLSID(&probe3, &s); printf("ProgIDFromCLSID 7A(no progid) => 0x%08lX %p\n", (unsigned long)hr, (void*)s);
    s = (LPOLESTR)1; hr = ProgIDFromCLSID(&probe5, &s); printf("ProgIDFromCLSID 7C(unregistered? has inproc) => 0x%08lX %p\n", (unsigned long)hr, (void*)s);
    { CLSID un = {0x11111111,0,0,{0}}; s = (LPOLESTR)1; hr = ProgIDFromCLSID(&un, &s); printf("ProgIDFromCLSID unregistered => 0x%08lX %p\n", (unsigned long)hr, (void*)s); }
    printf("ProgIDFromCLSID out NULL => 0x%08lX\n", (unsigned long)ProgIDFromCLSID(&probe4, NULL));
    /* The text is 38 characters with its braces and needs a 39th place for the terminator, so 38
       is one short. buf is not printed here because it may hold nothing. */
    printf("StringFromGUID2 cch=38 => %d\n", StringFromGUID2(&probe, buf, 38));
    printf("StringFromGUID2 cch=39 => %d %ls\n", StringFromGUID2(&probe, buf, 39), buf);
    printf("StringFromGUID2 NULL buf => %d\n", StringFromGUID2(&probe, NULL, 39));
    s = NULL; hr = StringFromCLSID(&probe, &s); printf("StringFromCLSID => 0x%08lX %ls\n", (unsigned long)hr, s); CoTaskMemFree(s);

    struct { const char* n; CLSID* c; } cases[] = {{"missing dll", &probe}, {"no DllGetClassObject", &probe2}, {"no InprocServer32", &probe3}, {"ProgID only, no server", &probe4}, {"empty InprocServer32", &probe5}};
    for (int i = 0; i < 5; ++i) {
        /* Starting from 1 rather than NULL separates "set to null on failure" from "not written". */
        u = (IUnknown*)1;
        hr = CoCreateInstance(cases[i].c, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&u);
        printf("CoCreateInstance %s => 0x%08lX %p\n", cases[i].n, (unsigned long)hr, (void*)u);
        u = (IUnknown*)1;
        hr = CoGetClassObject(cases[i].c, CLSCTX_INPROC_SERVER, NULL, &IID_IClassFactory, (void**)&u);
        printf("CoGetClassObject %s => 0x%08lX %p\n", cases[i].n, (unsigned long)hr, (void*)u);
    }
    { CLSID un = {0x11111111,0,0,{0}}; u = (IUnknown*)1; hr = CoCreateInstance(&un, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&u);
      printf("CoCreateInstance unregistered => 0x%08lX %p\n", (unsigned long)hr, (void*)u);
      hr = CoCreateInstance(&un, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, NULL);
      printf("CoCreateInstance null out => 0x%08lX\n", (unsigned long)hr);
      hr = CoGetClassObject(&un, CLSCTX_INPROC_SERVER, NULL, &IID_IUnknown, NULL);
      printf("CoGetClassObject null out => 0x%08lX\n", (unsigned long)hr);
      u = (IUnknown*)1; hr = CoCreateInstance(&un, NULL, CLSCTX_ALL, &IID_IUnknown, (void**)&u);
      printf("CoCreateInstance unregistered ALL => 0x%08lX %p\n", (unsigned long)hr, (void*)u); }
    void* p = CoTaskMemAlloc(0); printf("CoTaskMemAlloc(0) => %s\n", p ? "nonnull" : "NULL"); CoTaskMemFree(p);
    p = CoTaskMemRealloc(NULL, 10); printf("CoTaskMemRealloc(NULL,10) => %s\n", p ? "nonnull" : "NULL");
    /* Shrinking to zero frees the block and returns NULL. The result replaces p so that the
       following free does not get the old pointer. */
    p = CoTaskMemRealloc(p, 0); printf("CoTaskMemRealloc(p,0) => %s\n", p ? "nonnull" : "NULL"); CoTaskMemFree(p);
    CoTaskMemFree(NULL); printf("CoTaskMemFree(NULL) ok\n");
    CoUninitialize();
    return 0;
}
