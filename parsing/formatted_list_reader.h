// FormattedListReader: one list that ReadList reads from a response, its items
// collected straight into the typed result array. It lives for one member call.
#pragma once

#include <string>
#include <utility>

#include "parsing/array_builder.h"
#include "parsing/number_type_parse.h"

namespace qf {

class MessageInputStream;

class FormattedListReader {
  public:
    // A list of type's items, split by any of the characters of separators.
    FormattedListReader(std::string separators, const NumberTypeParse& type)
        : type_(type), separators_(std::move(separators)), items_(type.traits.vt) {}
    FormattedListReader(const FormattedListReader&) = delete;
    FormattedListReader& operator=(const FormattedListReader&) = delete;

    // Reads one list from stream, by type: a scanned type up to the end of the
    // line that holds it (the rest of the response is discarded), NumberType_BSTR
    // the whole response. Reads nothing from a stream that is not good. After a
    // failure what the parse had not taken stays in stream.
    void parseList(MessageInputStream& stream);
    // The items read, as an array of type's elements with lower bound 0, handed
    // over to result (which holds nothing before).
    void toArray(VARIANT* result) { items_.toArray(result); }

  private:
    const NumberTypeParse& type_;
    // The set of separator characters.
    std::string separators_;
    // The items parsed so far, already in the array that toArray hands over.
    ArrayBuilder items_;
};

}  // namespace qf
