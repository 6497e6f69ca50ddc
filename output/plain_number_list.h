// The elements of a WriteList whose array holds plain numbers (I2, I4, R4, R8
// or UI1) and whose NumberType has a number text form: held side by side in
// the list's element type, converted straight from the array's data with the
// platform's conversion between the two types, and written as their number
// texts. The text and the failures are those of the same elements taken one
// VARIANT at a time through the coercion.
#pragma once

#include <cstddef>

#include "output/uninitialised_bytes.h"
#include "output/number_type.h"
#include "quillform/wtypes.h"

namespace qf {

class MessageOutputStream;

class PlainNumberList {
  public:
    // Whether arrays of `from` written as lists of `to` take this way.
    static bool takes(VARTYPE from, const NumberTypeTraits& to) noexcept;

    // count elements of type from at data, each converted to the list's type.
    // A conversion that fails raises message 123 with the element's index
    // (lower + its position, in 32-bit arithmetic) and the conversion's text.
    PlainNumberList(VARTYPE from, const NumberTypeTraits& to, const std::byte* data,
                    std::size_t count, LONG lower);

    std::size_t size() const noexcept { return count_; }
    // The elements' texts with separator between them, formatted straight into
    // the stream's write area as far as it has room; a failure of the stream
    // raises its stored error at once.
    void writeTo(MessageOutputStream& stream, char separator) const;

  private:
    const NumberTypeTraits& type_;
    UninitialisedBytes values_;
    std::size_t count_;
};

}  // namespace qf
