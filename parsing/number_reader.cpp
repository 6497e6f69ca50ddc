#include "parsing/number_reader.h"

#include <string>

#include "parsing/response_parser.h"
#include "parsing/scan_source.h"
#include "transport/message_streams.h"

namespace qf {

std::optional<double> readNumber(MessageInputStream& stream, bool flushToEnd) {
    if (!stream.good()) return std::nullopt;
    double read;
    std::string rest;
    {
        StreamScanSource source(stream);
        ResponseParser parser(source);
        read = parser.parseNumber(flushToEnd ? ParseMode_NumberFlush : ParseMode_Number);
        rest = parser.takeSavedRest();
    }
    if (flushToEnd) {
        stream.sync();
    } else if (!stream.bad()) {
        // The rest of the response, read ahead by the scanner, is read again by
        // the next read, followed by the response's end. A rest cut short by a
        // failed read is not: the member reports that failure instead.
        stream.clear();
        stream.putBack(rest.data(), rest.size());
    }
    return read;
}

}  // namespace qf
