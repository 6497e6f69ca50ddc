// Values that come back from the instrument: one number or text, and arrays
// of them (a list or a block) read in place from their SAFEARRAY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillform/formattedio.h"
#include "quillform/holders.h"

namespace qf::cli {

// A float keeps its own type so that it prints in its own shortest form.
using Value = std::variant<std::int64_t, float, double, std::string>;

Value valueOf(const VARIANT& v);
// The value as a number for plotting; a text that is no number is NaN.
double numberOf(const Value& v);

// A one-dimensional array result, its data accessed for as long as this lives.
class ValueArray {
  public:
    explicit ValueArray(unique_safearray array);
    ~ValueArray();
    ValueArray(ValueArray&&) = delete;
    ValueArray& operator=(ValueArray&&) = delete;

    std::size_t size() const noexcept { return count_; }
    VARTYPE type() const noexcept { return type_; }
    Value at(std::size_t i) const;
    double number(std::size_t i) const;
    // The elements' bytes as they are in memory (this machine's byte order).
    std::string_view bytes() const noexcept;

  private:
    unique_safearray array_;
    VARTYPE type_ = VT_EMPTY;
    std::size_t count_ = 0;
    std::size_t elementSize_ = 0;
    const std::byte* data_ = nullptr;
};

// The names of the number types on the command line: I2 I4 R4 R8 UI1 BSTR Any.
struct NumberTypeName {
    std::string_view name;
    NumberType type;
    bool forBlocks;    // binary blocks carry only the five plain number types
    std::size_t size;  // bytes of one block element (0: no block type)
};
const std::vector<NumberTypeName>& numberTypeNames();
std::string_view nameOf(NumberType type);
// Bytes of one element of a block of this type (1 for a type that is no block type).
std::size_t blockElementSize(NumberType type);

}  // namespace qf::cli
