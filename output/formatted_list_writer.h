// FormattedListWriter: the elements of one list that WriteList writes, loaded from
// an array and written as one separated line. It lives for one member call.
#pragma once

#include <optional>
#include <vector>

#include "output/number_type.h"
#include "output/plain_number_list.h"
#include "quillform/holders.h"

namespace qf {

class MessageOutputStream;

class FormattedListWriter {
  public:
    // A list of type's elements with separator written between them.
    FormattedListWriter(const NumberTypeTraits& type, char separator) noexcept
        : type_(type), separator_(separator) {}
    FormattedListWriter(const FormattedListWriter&) = delete;
    FormattedListWriter& operator=(const FormattedListWriter&) = delete;

    // Loads the elements from the array that array holds (by value or by
    // reference), each converted to the list's type. The caller has checked that
    // array holds an array; every other check and conversion happens here, before
    // anything is written. On a failure the list is left as it was.
    void fromArray(const VARIANT& array);
    // Writes the elements as one line: their text forms with the separator between
    // them, nothing before the first or after the last.
    void writeTo(MessageOutputStream& stream) const;

  private:
    const NumberTypeTraits& type_;
    char separator_;
    std::vector<unique_variant> values_;
    // Instead of values_, for an array of plain numbers written as numbers.
    std::optional<PlainNumberList> plainNumbers_;
};

}  // namespace qf
