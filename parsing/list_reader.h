// The reading side of a list, for one ReadList or ReadNumber call: its
// NumberType and separator characters, the stream it reads, and the elements
// it has read. (The list that WriteList writes is the same idea seen from the
// other side; see output/.)
//
// What stays in the stream afterwards:
// - parseList with a scanned type: the rest of the response after the line
//   that held the list is discarded; NumberType_BSTR reads the whole response.
// - parseNumber with flushToEnd: the whole response is consumed. Without it,
//   everything after the number is put back and read again by the next read.
// - After a failure nothing more is discarded: what the parse had not taken
//   stays for the next read.
// Neither reads anything from a stream that is not good.
#pragma once

#include <optional>
#include <string>

#include "parsing/list_elements.h"
#include "quillform/formattedio.h"
#include "transport/message_streams.h"

namespace qf {

class ListReader {
  public:
    // A list of type (one of the seven NumberTypes) whose items are separated
    // by any of the characters of separators (not empty).
    ListReader(std::string separators, NumberType type);
    // One number.
    ListReader() = default;
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    // Reads one list from stream into the elements.
    void parseList(MessageInputStream& stream);
    // Reads one number from stream.
    void parseNumber(MessageInputStream& stream, bool flushToEnd);

    // The elements as an array of the type's elements, lower bound 0, handed
    // over to result (which holds nothing before).
    void toArray(VARIANT* result);
    // The number read, if any.
    std::optional<double> number() const { return number_; }

  private:
    void splitTexts(MessageInputStream& stream);

    NumberType type_ = NumberType_R8;
    std::string separators_;
    std::optional<ListElements> elements_;
    std::optional<double> number_;
};

}  // namespace qf
