// The single number that ReadNumber reads from a response.
#pragma once

#include <optional>

namespace qf {

class MessageInputStream;

// Reads one number from stream; nothing when the stream was not good to begin
// with. With flushToEnd the whole response is consumed; without it, what followed
// the number is put back for the next read.
std::optional<double> readNumber(MessageInputStream& stream, bool flushToEnd);

}  // namespace qf
