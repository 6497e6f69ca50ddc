// The COM support error: what the platform's COM support raises on its own
// failures (an allocation of a BSTR or VARIANT copy, a failed VARIANT call, use
// of an absent interface). Not derived from std::exception, as on the platform.
#pragma once

#if defined(_WIN32)
// On Windows the platform's own headers declare all of this.
#include "quillform/oleauto.h"
#include <comdef.h>
// It never returns (it throws); mingw-w64 does not say so.
void WINAPI _com_issue_error(HRESULT) __attribute__((noreturn));
#else

#include "quillform/holders.h"
#include "quillform/oleauto.h"

class _com_error {
  public:
    // Takes perrinfo's reference over, or a reference of its own with fAddRef.
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept
        : hr_(hr),
          info_(fAddRef ? qf::com_ptr<IErrorInfo>(perrinfo)
                        : qf::com_ptr<IErrorInfo>::attach(perrinfo)) {}

    HRESULT Error() const noexcept { return hr_; }
    // The error object, with a reference for the caller; null when there is none.
    IErrorInfo* ErrorInfo() const noexcept { return qf::com_ptr<IErrorInfo>(info_).detach(); }

  private:
    HRESULT hr_;
    qf::com_ptr<IErrorInfo> info_;
};

[[noreturn]] inline void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
[[noreturn]] inline void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid) {
    qf::com_ptr<IErrorInfo> info;
    qf::com_ptr<ISupportErrorInfo> support;
    if (punk && SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, support.put_void())) &&
        support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, info.put()) != S_OK)
        info.reset();
    throw _com_error(hr, info.detach(), false);
}

#endif  // _WIN32
