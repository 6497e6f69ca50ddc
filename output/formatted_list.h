// FormattedList: the elements, NumberType and separators of one list, for one member
// call. WriteList loads it from an array and writes it as one line (defined in
// output/); ReadList and ReadNumber fill it from a response and return it as an array
// or a number (defined in parsing/).
#pragma once

#include <string>
#include <vector>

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
    // each element converted to type. Every check and conversion happens here,
    // before anything is written; on a failure values is left as it was.
    void fromArray(const VARIANT& array);
    // Writes values as one line: the elements' text forms with the first byte of
    // separators between them, nothing before the first or after the last.
    void writeTo(MessageOutputStream& stream) const;

    // ---- Reading ------------------------------------------------------------
    // The next character of stream (0 to 255), or -1 when it is not good before or
    // after the extraction.
    int nextChar();
    // Fills values from one response, by type.
    void parseList(MessageInputStream& stream);
    // Puts one number from one response into values.
    void parseNumber(MessageInputStream& stream, bool flushToEnd);
    // Appends a copy of value to parsed.
    void addParsed(const VARIANT& value);
    // The result of a read, built from values and type.
    void toArray(VARIANT* result) const;

    // The NumberType, a VARTYPE code; not set for a single number.
    INT type = 0;
    // The list's elements.
    std::vector<qf::unique_variant> values;
    // Reading: the set of separator characters. Writing: the one separator.
    std::string separators;
    // The stream a parse reads (not owned).
    MessageInputStream* stream = nullptr;
    // Values collected during a parse.
    std::vector<qf::unique_variant> parsed;
};
