// Failures that carry a Win32 error code or an HRESULT. They have no error
// object of their own; a loc_com_error made from one gets it.
#pragma once

#include <stdexcept>
#include <string>

#include "quillform/wtypes.h"

namespace qf {

class win32_error : public std::runtime_error {
  public:
    win32_error(const std::string& text, DWORD code) : std::runtime_error(text), code_(code) {}
    ~win32_error() override = default;
    // HRESULT_FROM_WIN32 of the code.
    virtual HRESULT hresult() const noexcept { return HRESULT_FROM_WIN32(code_); }

  private:
    DWORD code_;
};

// A failed platform call on VARIANTs or SAFEARRAYs: a message of the table as
// text and the platform's HRESULT.
class win32_hresult_error : public win32_error {
  public:
    win32_hresult_error(UINT messageId, HRESULT hr);
    ~win32_hresult_error() override = default;
    HRESULT hresult() const noexcept override { return hr_; }

  private:
    HRESULT hr_;
};

// A caller's pointer that is null or points to too little memory: E_POINTER
// at the member's edge, without an error object.
class bad_pointer : public std::runtime_error {
  public:
    bad_pointer();
};

}  // namespace qf
