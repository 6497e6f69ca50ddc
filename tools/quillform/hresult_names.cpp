#include "hresult_names.h"

#include <algorithm>
#include <iterator>

#include "quillform/objbase.h"
#include "quillform/sessions.h"

namespace qf::cli {

namespace {

// The component's failure to parse or convert a response; QF_E_PARSE is its
// name inside the component, whose headers a client does not see.
constexpr HRESULT parseFailure = _HRESULT_TYPEDEF_(0x80040041);

constexpr HresultInfo hresults[] = {
    {S_OK, "S_OK", ""},
    {S_FALSE, "S_FALSE", ""},
    {E_NOTIMPL, "E_NOTIMPL", ""},
    {E_NOINTERFACE, "E_NOINTERFACE", ""},
    {E_POINTER, "E_POINTER", ""},
    {E_ABORT, "E_ABORT", ""},
    {E_FAIL, "E_FAIL", ""},
    {E_UNEXPECTED, "E_UNEXPECTED", ""},
    {E_ACCESSDENIED, "E_ACCESSDENIED", ""},
    {E_HANDLE, "E_HANDLE", ""},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", ""},
    {E_INVALIDARG, "E_INVALIDARG", "check the --type and the values given"},
    {parseFailure, "QF_E_PARSE",
     "the response is not of the type asked; see it as text with 'quillform query'"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "a value cannot be converted to the --type asked"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "a value does not fit the --type asked; try --type R8"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", ""},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", ""},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", ""},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG",
     "register the component again with quillform-regsvr, or remove its registration"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", ""},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", ""},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND",
     "the registered module is missing; register it again with quillform-regsvr"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL",
     "the registered module cannot be loaded; register it again with quillform-regsvr"},
    {QF_E_SESSION_TIMEOUT, "QF_E_SESSION_TIMEOUT",
     "no reply in time: is the command a query? a slow instrument needs a longer --timeout"},
    {QF_E_SESSION_NOT_FOUND, "QF_E_SESSION_NOT_FOUND",
     "check the host, port or device, and that the instrument is on and listening"},
    {QF_E_SESSION_BAD_ADDRESS, "QF_E_SESSION_BAD_ADDRESS",
     "addresses look like sim:, tcp://HOST:PORT or serial:/dev/ttyUSB0?baud=9600"},
    {QF_E_SESSION_IO, "QF_E_SESSION_IO", ""},
    {QF_E_SESSION_NOT_SUPPORTED, "QF_E_SESSION_NOT_SUPPORTED",
     "use tcp://HOST:5025 or vxi11://HOST for a LAN instrument"},
    {QF_E_SESSION_CLOSED, "QF_E_SESSION_CLOSED",
     "the instrument closed the connection; it may have refused the command"},
};

}  // namespace

const HresultInfo* findHresult(HRESULT hr) {
    const auto* row = std::find_if(std::begin(hresults), std::end(hresults),
                                   [hr](const HresultInfo& r) { return r.hresult == hr; });
    return row == std::end(hresults) ? nullptr : row;
}

}  // namespace qf::cli
