// Token values of a list, as the list reader keeps them: numbers straight into
// the typed result array, converted to its element type there, texts into a
// VARIANT for the parser to add once it has accepted them.
#pragma once

#include "parsing/array_builder.h"
#include "parsing/response_scanner.h"
#include "parsing/variant_token_sink.h"

namespace qf {

class ListItemSink final : public TokenValueSink {
  public:
    ListItemSink(ArrayBuilder& items, VARIANT& text) : items_(items), text_(text) {}

    void integer(std::int32_t value) override { items_.addInteger(value); }
    void real(double value) override { items_.addReal(value); }
    void text(std::string_view value) override { text_.text(value); }
    std::span<double> numberRoom() override { return items_.numberRoom(); }
    void tookNumbers(std::size_t n) override { items_.tookNumbers(n); }

  private:
    ArrayBuilder& items_;
    VariantTokenSink text_;
};

}  // namespace qf
