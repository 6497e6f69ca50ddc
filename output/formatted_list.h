// FormattedList: the elements, NumberType and separators of one list, for one member
// call. WriteList loads it from an array and writes it as one line (defined in
// output/); ReadList and ReadNumber fill it from a response and return it as an array
// or a number (defined in parsing/). Read elements go straight into the result array,
// typed, rather than through a VARIANT each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/array_builder.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"

class MessageInputStream;
class MessageOutputStream;

class FormattedList {
  public:
    // A list with its separator text and NumberType (WriteList, ReadList).
    FormattedList(std::string separators, INT type)
        : type(type), separators(std::move(separators)) {}
    // A list for one number (ReadNumber): no separators, no type.
    FormattedList() = default;
    FormattedList(const FormattedList&) = delete;
    FormattedList& operator=(const FormattedList&) = delete;
    virtual ~FormattedList() = default;

    // ---- Writing ------------------------------------------------------------
    // Loads values from the array that array holds (by value or by reference),
    // each element converted to type. The caller has checked that array holds
    // an array and that type is a NumberType; every other check and conversion
    // happens here, before anything is written; on a failure values is left as
    // it was.
    void fromArray(const VARIANT& array);
    // Writes values as one line: the elements' text forms with the first byte of
    // separators between them, nothing before the first or after the last.
    void writeTo(MessageOutputStream& stream) const;

    // ---- Reading ------------------------------------------------------------
    // Reads one list from stream into parsed, by type: a scanned type up to the
    // end of the line that holds it (the rest of the response is discarded),
    // NumberType_BSTR the whole response. Reads nothing from a stream that is
    // not good. After a failure what the parse had not taken stays in stream.
    void parseList(MessageInputStream& stream);
    // Reads one number from stream into number. With flushToEnd the whole
    // response is consumed; without it, what followed the number is put back
    // for the next read.
    void parseNumber(MessageInputStream& stream, bool flushToEnd);
    // The result of a list read: parsed as an array of type's elements with
    // lower bound 0, handed over to result (which holds nothing before).
    void toArray(VARIANT* result);

    // The NumberType, a VARTYPE code; not set for a single number.
    INT type = 0;
    // The list's elements (writing).
    std::vector<qf::unique_variant> values;
    // Reading: the set of separator characters. Writing: the one separator.
    std::string separators;
    // Reading a list: the elements parsed so far, already in the array that
    // toArray hands over. The parser adds each item to it (ArrayBuilder::add:
    // numbers converted to the element type, NumberType_Any values taken over).
    std::optional<ArrayBuilder> parsed;
    // Reading a single number: the number, once read.
    std::optional<double> number;
};
