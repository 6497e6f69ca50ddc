// FormattedIO's members as its type information describes them, slot by slot
// from slot 3: name, invoke kind, and each parameter's name, type (as text:
// "PTR PTR MessageResource", "SAFEARRAY(BYTE)", "BSTR", ...) and flags. The
// same on every system; only plain types, so that any client's test can use it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {

// The documented values of INVOKEKIND and PARAMFLAG.
enum : std::int32_t { invokeFunc = 1, invokeGet = 2, invokePut = 4, invokePutRef = 8 };
enum : std::uint16_t { paramIn = 1, paramOut = 2, paramRetval = 8 };

struct ParamRow {
    std::string name, type;
    std::uint16_t flags;
    friend bool operator==(const ParamRow&, const ParamRow&) = default;
};
struct FunctionRow {
    std::string name;
    std::int32_t invkind;
    std::vector<ParamRow> params;
};
// The name of a base type as the table writes it, by its documented VARTYPE.
inline std::string baseTypeText(std::uint16_t vt) {
    switch (vt) {
        case 3:
            return "LONG";
        case 8:
            return "BSTR";
        case 11:
            return "VARIANT_BOOL";
        case 12:
            return "VARIANT";
        case 17:
            return "BYTE";
        case 25:
            return "HRESULT";
        default:
            return "vt" + std::to_string(vt);
    }
}

inline void PrintTo(const ParamRow& p, std::ostream* os) {
    *os << p.name << ": " << p.type << " flags " << p.flags;
}

// FormattedIO, slot by slot from slot 3.
inline const std::vector<FunctionRow> formattedIOMembers = {
    {"IO", invokeGet, {{"ppIO", "PTR PTR MessageResource", paramOut | paramRetval}}},
    {"IO", invokePutRef, {{"pIO", "PTR MessageResource", paramIn}}},
    {"BigEndian", invokeGet, {{"pVal", "PTR VARIANT_BOOL", paramOut | paramRetval}}},
    {"BigEndian", invokePut, {{"newVal", "VARIANT_BOOL", paramIn}}},
    {"WriteString",
     invokeFunc,
     {{"data", "BSTR", paramIn}, {"flushAndEnd", "VARIANT_BOOL", paramIn}}},
    {"WriteNumber",
     invokeFunc,
     {{"data", "VARIANT", paramIn},
      {"type", "NumberType", paramIn},
      {"flushAndEnd", "VARIANT_BOOL", paramIn}}},
    {"WriteList",
     invokeFunc,
     {{"data", "PTR VARIANT", paramIn},
      {"type", "NumberType", paramIn},
      {"listSeparator", "BSTR", paramIn},
      {"flushAndEnd", "VARIANT_BOOL", paramIn}}},
    {"WriteIEEEBlock",
     invokeFunc,
     {{"command", "BSTR", paramIn},
      {"data", "VARIANT", paramIn},
      {"flushAndEnd", "VARIANT_BOOL", paramIn}}},
    {"ReadString", invokeFunc, {{"pbstrResult", "PTR BSTR", paramOut | paramRetval}}},
    {"ReadNumber",
     invokeFunc,
     {{"type", "NumberType", paramIn},
      {"flushToEnd", "VARIANT_BOOL", paramIn},
      {"pvResult", "PTR VARIANT", paramOut | paramRetval}}},
    {"ReadList",
     invokeFunc,
     {{"type", "NumberType", paramIn},
      {"listSeparator", "BSTR", paramIn},
      {"pvResult", "PTR VARIANT", paramOut | paramRetval}}},
    {"ReadIEEEBlock",
     invokeFunc,
     {{"type", "NumberType", paramIn},
      {"seekToBlock", "VARIANT_BOOL", paramIn},
      {"flushToEnd", "VARIANT_BOOL", paramIn},
      {"pvResult", "PTR VARIANT", paramOut | paramRetval}}},
    {"FlushWrite", invokeFunc, {{"sendEnd", "VARIANT_BOOL", paramIn}}},
    {"FlushRead", invokeFunc, {}},
    {"SetBufferSize", invokeFunc, {{"mask", "LONG", paramIn}, {"size", "LONG", paramIn}}},
    {"Reserved1", invokeFunc, {{"reserved", "PTR LONG", paramOut}}},
    {"Reserved2", invokeFunc, {{"reserved", "LONG", paramIn}}},
    {"Reserved3", invokeFunc, {{"reserved", "PTR LONG", paramOut}}},
    {"Reserved4", invokeFunc, {{"reserved", "LONG", paramIn}}},
};

}  // namespace qf::test
