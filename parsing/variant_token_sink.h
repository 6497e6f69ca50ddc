// Token values written into a VARIANT, as the list and number readers keep
// them: numbers as VT_I4 and VT_R8, texts as VT_BSTR converted from the ANSI
// code page. Each value replaces what the VARIANT held.
#pragma once

#include "parsing/response_scanner.h"
#include "quillform/oleauto.h"

namespace qf {

class VariantTokenSink final : public TokenValueSink {
  public:
    explicit VariantTokenSink(VARIANT& value) : value_(value) {}

    void integer(std::int32_t value) override;
    void real(double value) override;
    // Raises _com_error when the text cannot be converted or stored.
    void text(std::string_view value) override;

  private:
    VARIANT& value_;
};

}  // namespace qf
