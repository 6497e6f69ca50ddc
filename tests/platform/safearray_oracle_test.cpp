// The recorded SAFEARRAY scenarios (tests/data/oracle/safearray.txt), replayed
// against our platform and compared line by line.
//
// Each scenario below makes the same calls, in the same order, as the probe
// that recorded the platform's answers, and prints them in the same notation.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/platform_deviations.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_print.h"

namespace {

using qf::test::format;
using qf::test::printArray;
using qf::test::printDescriptor;
using qf::test::printHresult;
using qf::test::printValue;
using qf::test::printVariant;

class Scenario {
  public:
    explicit Scenario(std::string name) : name_(std::move(name)) {
        lines_.push_back("== " + name_);
    }
    void log(const std::string& text) { lines_.push_back(name_ + ": " + text); }
    std::string hr(HRESULT h) const { return "hr=" + printHresult(h); }
    void bounds(SAFEARRAY* sa, UINT dim) {
        LONG lb = 12345, ub = 12345;
        HRESULT h1 = SafeArrayGetLBound(sa, dim, &lb), h2 = SafeArrayGetUBound(sa, dim, &ub);
        log(format("GetLBound(%u) => %s lb=%d ; GetUBound(%u) => %s ub=%d", dim, hr(h1).c_str(), lb,
                   dim, hr(h2).c_str(), ub));
    }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::string name_;
    std::vector<std::string> lines_;
};

void ui1Empty(Scenario& s) {
    SAFEARRAYBOUND bd = {0, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bd);
    s.log("SafeArrayCreate(VT_UI1, 1, {cElements=0, lLbound=0}) => " + printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    s.log(
        format("GetDim => %u ; GetElemsize => %u", SafeArrayGetDim(sa), SafeArrayGetElemsize(sa)));
    s.bounds(sa, 1);
    s.bounds(sa, 0);
    s.bounds(sa, 2);
    VARTYPE vt = 0;
    HRESULT hr = SafeArrayGetVartype(sa, &vt);
    s.log(format("GetVartype => %s vt=%u", s.hr(hr).c_str(), vt));
    void* data = reinterpret_cast<void*>(1);
    hr = SafeArrayAccessData(sa, &data);
    s.log("AccessData => " + s.hr(hr) + " data=" + (data ? "non-NULL" : "NULL") + " ; " +
          printDescriptor(sa));
    hr = SafeArrayUnaccessData(sa);
    s.log("UnaccessData => " + s.hr(hr) + " ; " + printDescriptor(sa));
    BYTE b = 0x55;
    LONG idx = 0;
    hr = SafeArrayGetElement(sa, &idx, &b);
    s.log(format("GetElement(0) => %s b=0x%02X", s.hr(hr).c_str(), b));
    hr = SafeArrayPutElement(sa, &idx, &b);
    s.log("PutElement(0) => " + s.hr(hr));
    idx = -1;
    hr = SafeArrayGetElement(sa, &idx, &b);
    s.log("GetElement(-1) => " + s.hr(hr));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
    SAFEARRAY* sv = SafeArrayCreateVector(VT_UI1, 0, 0);
    s.log("SafeArrayCreateVector(VT_UI1, 0, 0) => " + printDescriptor(sv));
    ASSERT_NE(sv, nullptr);
    s.bounds(sv, 1);
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sv)));
}

void lbound5(Scenario& s) {
    SAFEARRAYBOUND bd = {3, 5};
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bd);
    s.log("SafeArrayCreate(VT_I4, 1, {cElements=3, lLbound=5}) => " + printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    s.bounds(sa, 1);
    for (LONG idx = 4; idx <= 8; ++idx) {
        LONG val = idx * 10;
        HRESULT hr = SafeArrayPutElement(sa, &idx, &val);
        s.log(format("PutElement(%d, %d) => %s", idx, val, s.hr(hr).c_str()));
    }
    for (LONG idx = 4; idx <= 8; ++idx) {
        LONG val = -1;
        HRESULT hr = SafeArrayGetElement(sa, &idx, &val);
        s.log(format("GetElement(%d) => %s val=%d", idx, s.hr(hr).c_str(), val));
    }
    LONG idx = 8;
    void* pv;
    s.log("PtrOfIndex(8) => " + s.hr(SafeArrayPtrOfIndex(sa, &idx, &pv)));
    s.log("contents " + printArray(sa));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
}

void variantMixed(Scenario& s) {
    SAFEARRAYBOUND bd = {6, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bd);
    s.log("SafeArrayCreate(VT_VARIANT, 1, {6, 0}) => " + printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    VARIANT e[6];
    LONG ref = 77;
    for (auto& v : e) VariantInit(&v);
    e[0].vt = VT_I4;
    e[0].lVal = 42;
    e[1].vt = VT_BSTR;
    e[1].bstrVal = SysAllocString(u"x\u00e9");
    e[2].vt = VT_R8;
    e[2].dblVal = 1.5;
    e[3].vt = VT_EMPTY;
    e[4].vt = VT_NULL;
    e[5].vt = VT_BYREF | VT_I4;
    e[5].plVal = &ref;
    for (LONG idx = 0; idx < 6; ++idx) {
        HRESULT hr = SafeArrayPutElement(sa, &idx, &e[idx]);
        s.log(format("PutElement(%d, %s) => %s", idx, printVariant(e[idx]).c_str(),
                     s.hr(hr).c_str()));
    }
    for (LONG idx = 0; idx < 6; ++idx) {
        VARIANT g;
        VariantInit(&g);
        HRESULT hr = SafeArrayGetElement(sa, &idx, &g);
        const bool fresh = g.vt == VT_BSTR && g.bstrVal != e[1].bstrVal;
        s.log(format("GetElement(%d) => %s %s%s", idx, s.hr(hr).c_str(), printVariant(g).c_str(),
                     fresh ? " (a new BSTR copy)" : ""));
        VariantClear(&g);
    }
    VARIANT g;
    VariantInit(&g);
    g.vt = VT_I2;
    g.iVal = 9;
    LONG idx = 0;
    HRESULT hr = SafeArrayGetElement(sa, &idx, &g);
    s.log("GetElement(0) into a VT_I2 variant => " + s.hr(hr) + " " + printVariant(g));
    s.log("contents " + printArray(sa));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
    for (auto& v : e) VariantClear(&v);
}

void variantcopyArrayI2(Scenario& s) {
    SAFEARRAYBOUND bd = {3, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_I2, 1, &bd);
    ASSERT_NE(sa, nullptr);
    for (LONG idx = 0; idx < 3; ++idx) {
        SHORT v = static_cast<SHORT>(idx + 1);
        SafeArrayPutElement(sa, &idx, &v);
    }
    VARIANT v, d, r, d2;
    VariantInit(&v);
    VariantInit(&d);
    VariantInit(&r);
    VariantInit(&d2);
    v.vt = VT_ARRAY | VT_I2;
    v.parray = sa;
    HRESULT hr = VariantCopy(&d, &v);
    s.log("VariantCopy(ARRAY|I2 [1,2,3]) => " + s.hr(hr) + " " + printVariant(d) +
          " ; same SAFEARRAY pointer=" + (d.parray == sa ? "yes" : "no") + " ; copy " +
          printDescriptor(d.parray));
    LONG idx = 0;
    SHORT n = 99;
    SafeArrayPutElement(sa, &idx, &n);
    s.log("after changing the original's element 0 to 99: original " + printVariant(v) + " copy " +
          printVariant(d));
    hr = VariantClear(&d);
    s.log("VariantClear(copy) => " + s.hr(hr) + " " + printVariant(d));
    SAFEARRAY* psa = sa;
    r.vt = VT_BYREF | VT_ARRAY | VT_I2;
    r.pparray = &psa;
    hr = VariantCopy(&d, &r);
    s.log("VariantCopy(BYREF|ARRAY|I2) => " + s.hr(hr) + " " + printVariant(d) +
          " ; pointer to the same SAFEARRAY*=" + (d.pparray == &psa ? "yes" : "no"));
    VariantInit(&d);
    hr = VariantCopyInd(&d2, &r);
    s.log("VariantCopyInd(BYREF|ARRAY|I2) => " + s.hr(hr) + " " + printVariant(d2) +
          " ; same SAFEARRAY=" + (d2.parray == sa ? "yes" : "no"));
    VariantClear(&d2);
    hr = VariantClear(&v);
    s.log("VariantClear(original) => " + s.hr(hr) + " " + printVariant(v));
}

void variantclearByref(Scenario& s) {
    LONG x = 5;
    BSTR bs = SysAllocString(u"keep");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &x;
    HRESULT hr = VariantClear(&v);
    s.log(format("VariantClear(BYREF|I4 -> 5) => %s vt=%u referenced value=%d byref field=%s",
                 s.hr(hr).c_str(), v.vt, x,
                 v.byref == &x ? "unchanged" : (v.byref ? "changed" : "NULL")));
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &bs;
    hr = VariantClear(&v);
    s.log(format("VariantClear(BYREF|BSTR) => %s vt=%u referenced BSTR=%s", s.hr(hr).c_str(), v.vt,
                 bs ? "still there" : "NULL"));
    const struct {
        VARTYPE vt;
        const char* what;
    } plain[] = {{0x7FFF, "vt=0x7FFF"}, {15, "vt=15"}};
    for (const auto& c : plain) {
        v.vt = c.vt;
        v.lVal = 1;
        hr = VariantClear(&v);
        s.log(format("VariantClear(%s) => %s vt=0x%04X", c.what, s.hr(hr).c_str(), v.vt));
    }
    v.vt = VT_ARRAY | VT_I4;
    v.parray = nullptr;
    hr = VariantClear(&v);
    s.log(
        format("VariantClear(ARRAY|I4 with NULL parray) => %s vt=0x%04X", s.hr(hr).c_str(), v.vt));
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    hr = VariantClear(&v);
    s.log(format("VariantClear(BSTR NULL) => %s vt=0x%04X", s.hr(hr).c_str(), v.vt));
    v.vt = VT_I4 | VT_BYREF;
    v.byref = nullptr;
    hr = VariantClear(&v);
    s.log(format("VariantClear(BYREF|I4 NULL pointer) => %s vt=0x%04X", s.hr(hr).c_str(), v.vt));
    VARIANT d;
    VariantInit(&d);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &x;
    hr = VariantCopy(&d, &v);
    s.log("VariantCopy(BYREF|I4) => " + s.hr(hr) + " " + printVariant(d) +
          " same pointer=" + (d.plVal == &x ? "yes" : "no"));
    VariantInit(&d);
    hr = VariantCopyInd(&d, &v);
    s.log("VariantCopyInd(BYREF|I4) => " + s.hr(hr) + " " + printVariant(d));
    hr = VariantCopyInd(&v, &v);
    s.log("VariantCopyInd(v, v) with BYREF|I4 => " + s.hr(hr) + " " + printVariant(v));
    SysFreeString(bs);
}

void zeroedDescriptor(Scenario& s) {
    SAFEARRAY z;
    std::memset(&z, 0, sizeof z);
    s.log(format("GetDim(zeroed) => %u ; GetElemsize(zeroed) => %u", SafeArrayGetDim(&z),
                 SafeArrayGetElemsize(&z)));
    s.bounds(&z, 1);
    s.bounds(&z, 0);
    void* data = reinterpret_cast<void*>(1);
    HRESULT hr = SafeArrayAccessData(&z, &data);
    s.log(format("AccessData(zeroed) => %s data=%s cLocks=%u", s.hr(hr).c_str(),
                 data ? "non-NULL" : "NULL", z.cLocks));
    hr = SafeArrayUnaccessData(&z);
    s.log(format("UnaccessData(zeroed) => %s cLocks=%u", s.hr(hr).c_str(), z.cLocks));
    hr = SafeArrayUnaccessData(&z);
    s.log(format("UnaccessData(zeroed) again => %s cLocks=%u", s.hr(hr).c_str(), z.cLocks));
    VARTYPE vt = 0xAAAA;
    hr = SafeArrayGetVartype(&z, &vt);
    s.log(format("GetVartype(zeroed) => %s vt=0x%04X", s.hr(hr).c_str(), vt));
    LONG idx = 0, lb = 12345;
    hr = SafeArrayGetElement(&z, &idx, &lb);
    s.log("GetElement(zeroed, 0) => " + s.hr(hr));
    s.log(format("GetDim(NULL) => %u ; GetElemsize(NULL) => %u", SafeArrayGetDim(nullptr),
                 SafeArrayGetElemsize(nullptr)));
    s.log("GetLBound(NULL, 1) => " + s.hr(SafeArrayGetLBound(nullptr, 1, &lb)));
    s.log("Destroy(NULL) => " + s.hr(SafeArrayDestroy(nullptr)));
    s.log("AccessData(NULL) => " + s.hr(SafeArrayAccessData(nullptr, &data)));
    SAFEARRAYBOUND bd = {1, 0};
    s.log("SafeArrayCreate(VT_I4, 0 dims) => " + printDescriptor(SafeArrayCreate(VT_I4, 0, &bd)));
    s.log("SafeArrayCreate(VT_I4, 1 dim, NULL bounds) => " +
          printDescriptor(SafeArrayCreate(VT_I4, 1, nullptr)));
}

void twoDim(Scenario& s) {
    SAFEARRAYBOUND bd[2] = {{2, 0}, {3, 10}};
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 2, bd);
    s.log("SafeArrayCreate(VT_I4, 2, {{cElements=2,lLbound=0},{cElements=3,lLbound=10}}) => " +
          printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    s.log(format("stored rgsabound[0]={%u,%d} rgsabound[1]={%u,%d}", sa->rgsabound[0].cElements,
                 sa->rgsabound[0].lLbound, sa->rgsabound[1].cElements, sa->rgsabound[1].lLbound));
    s.bounds(sa, 1);
    s.bounds(sa, 2);
    s.bounds(sa, 3);
    LONG ix[2];
    for (ix[0] = 0; ix[0] < 2; ++ix[0])
        for (ix[1] = 10; ix[1] < 13; ++ix[1]) {
            LONG val = ix[0] * 100 + ix[1];
            HRESULT hr = SafeArrayPutElement(sa, ix, &val);
            if (FAILED(hr))
                s.log(format("PutElement({%d,%d}) => %s", ix[0], ix[1], s.hr(hr).c_str()));
        }
    s.log("after PutElement({i,j}, i*100+j) for i in 0..1, j in 10..12: memory order " +
          printArray(sa));
    ix[0] = 10;
    ix[1] = 0;
    LONG val;
    s.log("GetElement({10,0}) => " + s.hr(SafeArrayGetElement(sa, ix, &val)));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
}

void lockedArray(Scenario& s) {
    SAFEARRAYBOUND bd = {2, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bd);
    ASSERT_NE(sa, nullptr);
    void* data;
    s.log("UnaccessData(not locked) => " + s.hr(SafeArrayUnaccessData(sa)));
    HRESULT hr = SafeArrayAccessData(sa, &data);
    s.log("AccessData => " + s.hr(hr) + " ; " + printDescriptor(sa));
    s.log("Destroy(while locked) => " + s.hr(SafeArrayDestroy(sa)));
    s.log("DestroyData(while locked) => " + s.hr(SafeArrayDestroyData(sa)));
    SAFEARRAYBOUND nb = {5, 0};
    s.log("Redim(while locked) => " + s.hr(SafeArrayRedim(sa, &nb)));
    hr = SafeArrayLock(sa);
    s.log("Lock => " + s.hr(hr) + " ; " + printDescriptor(sa));
    s.log("Unlock => " + s.hr(SafeArrayUnlock(sa)));
    hr = SafeArrayUnaccessData(sa);
    s.log("UnaccessData => " + s.hr(hr) + " ; " + printDescriptor(sa));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
}

void bstrArray(Scenario& s) {
    SAFEARRAYBOUND bd = {3, 1};
    SAFEARRAY* sa = SafeArrayCreate(VT_BSTR, 1, &bd);
    s.log("SafeArrayCreate(VT_BSTR, 1, {3, 1}) => " + printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    BSTR a = SysAllocString(u"a");
    LONG idx = 1;
    s.log("PutElement(1, \"a\") => " + s.hr(SafeArrayPutElement(sa, &idx, a)));
    idx = 2;
    s.log("PutElement(2, NULL) => " + s.hr(SafeArrayPutElement(sa, &idx, nullptr)));
    const BSTR untouched = reinterpret_cast<BSTR>(1);
    for (idx = 1; idx <= 3; ++idx) {
        BSTR got = untouched;
        HRESULT hr = SafeArrayGetElement(sa, &idx, &got);
        const char* what = !got ? "NULL" : (got == untouched ? "untouched" : "BSTR");
        const bool fresh = got && got != untouched && got != a;
        s.log(format("GetElement(%d) => %s %s%s", idx, s.hr(hr).c_str(), what,
                     fresh ? " (a new copy)" : ""));
        if (got && got != untouched) {
            s.log("  value " + printValue(VT_BSTR, &got));
            SysFreeString(got);
        }
    }
    VARIANT v, d;
    VariantInit(&v);
    VariantInit(&d);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = sa;
    HRESULT hr = VariantCopy(&d, &v);
    s.log("VariantCopy(ARRAY|BSTR) => " + s.hr(hr) + " " + printVariant(d));
    VariantClear(&d);
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
    SysFreeString(a);
}

void createVartypes(Scenario& s) {
    SAFEARRAYBOUND bd = {2, 0};
    for (int vt = 0; vt <= 0x25; ++vt) {
        SAFEARRAY* sa = SafeArrayCreate(static_cast<VARTYPE>(vt), 1, &bd);
        const char* name = qf::test::vartypeName(static_cast<VARTYPE>(vt));
        if (!sa) {
            s.log(format("SafeArrayCreate(vt=%d %s) => NULL", vt, name));
            continue;
        }
        VARTYPE got = 0xAAAA;
        HRESULT hr = SafeArrayGetVartype(sa, &got);
        s.log(format("SafeArrayCreate(vt=%d %s) => %s ; GetVartype => %s vt=%u", vt, name,
                     printDescriptor(sa).c_str(), s.hr(hr).c_str(), got));
        SafeArrayDestroy(sa);
    }
    s.log("SafeArrayCreate(BYREF|I4) => " +
          printDescriptor(SafeArrayCreate(VT_I4 | VT_BYREF, 1, &bd)));
    s.log("SafeArrayCreate(ARRAY|I4) => " +
          printDescriptor(SafeArrayCreate(VT_ARRAY | VT_I4, 1, &bd)));
}

void redim(Scenario& s) {
    SAFEARRAYBOUND bd = {3, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bd);
    ASSERT_NE(sa, nullptr);
    for (LONG idx = 0; idx < 3; ++idx) {
        LONG val = 7 + idx;
        SafeArrayPutElement(sa, &idx, &val);
    }
    const struct {
        SAFEARRAYBOUND bound;
        const char* what;
    } steps[] = {{{5, 2}, "{3,0} -> {5,2}"}, {{1, -1}, "-> {1,-1}"}, {{0, 0}, "-> {0,0}"}};
    for (auto step : steps) {
        HRESULT hr = SafeArrayRedim(sa, &step.bound);
        s.log(std::string("Redim(") + step.what + ") => " + s.hr(hr) + " ; contents " +
              printArray(sa));
    }
    SafeArrayDestroy(sa);
}

void copyArray(Scenario& s) {
    SAFEARRAYBOUND bd = {2, 3};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bd);
    ASSERT_NE(sa, nullptr);
    VARIANT e;
    VariantInit(&e);
    e.vt = VT_BSTR;
    e.bstrVal = SysAllocString(u"s");
    LONG idx = 3;
    SafeArrayPutElement(sa, &idx, &e);
    VariantClear(&e);
    e.vt = VT_I8;
    e.llVal = -5;
    idx = 4;
    SafeArrayPutElement(sa, &idx, &e);
    SAFEARRAY* cp = nullptr;
    HRESULT hr = SafeArrayCopy(sa, &cp);
    s.log("SafeArrayCopy(VARIANT {2,3}) => " + s.hr(hr) + " " + (cp ? printArray(cp) : "NULL") +
          " ; " + printDescriptor(cp));
    if (cp) s.bounds(cp, 1);
    SafeArrayDestroy(cp);
    hr = SafeArrayCopy(nullptr, &cp);
    s.log("SafeArrayCopy(NULL) => " + s.hr(hr) + " out=" + (cp ? "set" : "NULL"));
    SafeArrayDestroy(sa);
}

void vector(Scenario& s) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I2, 5, 3);
    s.log("SafeArrayCreateVector(VT_I2, lLbound=5, 3) => " + printDescriptor(sa));
    ASSERT_NE(sa, nullptr);
    s.bounds(sa, 1);
    s.log("contents (zero-initialised?) " + printArray(sa));
    s.log("Destroy => " + s.hr(SafeArrayDestroy(sa)));
    sa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    s.log("SafeArrayCreateVector(VT_VARIANT, 0, 2) => " + printDescriptor(sa) + " ; contents " +
          printArray(sa));
    SafeArrayDestroy(sa);
}

using ScenarioFn = void (*)(Scenario&);
const std::vector<std::pair<std::string, ScenarioFn>> kScenarios = {
    {"ui1_empty", ui1Empty},
    {"lbound5", lbound5},
    {"variant_mixed", variantMixed},
    {"variantcopy_array_i2", variantcopyArrayI2},
    {"variantclear_byref", variantclearByref},
    {"zeroed_descriptor", zeroedDescriptor},
    {"two_dim", twoDim},
    {"locked", lockedArray},
    {"bstr_array", bstrArray},
    {"create_vartypes", createVartypes},
    {"redim", redim},
    {"copy", copyArray},
    {"vector", vector},
};

// The recorded answers, grouped by scenario, without the lines that this
// library does not answer (see platform_deviations.h).
std::map<std::string, std::vector<std::string>> recordedAnswers() {
    std::ifstream in(qf::test::dataPath("oracle/safearray.txt"));
    std::map<std::string, std::vector<std::string>> byScenario;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("== ", 0) == 0) current = line.substr(3);
        if (qf::test::notAnsweredHere(line)) continue;
        byScenario[current].push_back(line);
    }
    return byScenario;
}

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (const auto& [name, run] : kScenarios) names.push_back(name);
    return names;
}

class SafeArrayOracle : public testing::TestWithParam<std::string> {};

TEST_P(SafeArrayOracle, MatchesRecordedAnswers) {
    static const auto recorded = recordedAnswers();
    const std::string& name = GetParam();
    ScenarioFn run = nullptr;
    for (const auto& [n, fn] : kScenarios)
        if (n == name) run = fn;
    ASSERT_TRUE(recorded.count(name)) << "no recorded answers for " << name;
    Scenario scenario(name);
    run(scenario);
    const auto& want = recorded.at(name);
    const auto& got = scenario.lines();
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<extra>")
            << "line " << i << " of " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SafeArrayOracle, testing::ValuesIn(scenarioNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
