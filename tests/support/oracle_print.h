// HRESULTs, VARTYPEs, VARIANTs and SAFEARRAYs in the notation of the recorded
// platform answers under tests/data/oracle, so that our results can be compared
// with them line by line:
//
//   hr=0x80020005(DISP_E_TYPEMISMATCH)
//   vt=0x4003(BYREF|I4) val=&42
//   array(I2;0..2)[1,2,3]
//   cDims=1 fFeatures=0x0080 cbElements=2 cLocks=0 pvData=set
#pragma once

#include <string>

#include "quillform/oleauto.h"

namespace qf::test {

// printf into a string (the C library's formatting; no locale-dependent
// conversions are used by the notation).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "0x80020005(DISP_E_TYPEMISMATCH)"; "?" for a name not known here.
const char* hresultName(HRESULT hr);
std::string printHresult(HRESULT hr);

// "I4" for a base type; "0x4003(BYREF|I4)" or "3(I4)" for a whole VARTYPE.
const char* vartypeName(VARTYPE base);
std::string printVartype(VARTYPE vt);

// The value of type t stored at p.
std::string printValue(VARTYPE t, const void* p);
// "vt=... val=...".
std::string printVariant(const VARIANT& v);
// An array's type, bounds and (the first 64) elements.
std::string printArray(SAFEARRAY* sa);
// The descriptor's fields.
std::string printDescriptor(const SAFEARRAY* sa);

}  // namespace qf::test
