// FormattedListReader: ReadList's list from one response. The scanner takes the
// response from the stream's buffer a buffered run at a time; items go straight
// into the result array.
#include "parsing/formatted_list_reader.h"

#include "errors/text_conversions.h"
#include "parsing/response_parser.h"
#include "parsing/scan_source.h"
#include "transport/message_streams.h"

namespace qf {

namespace {

// NumberType_BSTR: every separator character and every line feed ends an item;
// empty items are skipped and nothing is trimmed. The whole response is read.
void splitTexts(MessageInputStream& stream, const std::string& separators, ArrayBuilder& into) {
    bool endsItem[256] = {};
    for (char s : separators) endsItem[static_cast<unsigned char>(s)] = true;
    endsItem[static_cast<unsigned char>('\n')] = true;
    std::string item;
    auto flush = [&] {
        if (!item.empty()) into.addText(toWide(item.c_str()));
        item.clear();
    };
    StreamScanSource source(stream);
    for (auto span = source.fetch(); !span.empty(); span = source.fetch()) {
        const unsigned char* p = span.data();
        const unsigned char* const end = p + span.size();
        while (p != end) {
            const unsigned char* run = p;
            while (p != end && !endsItem[*p]) ++p;
            item.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            if (p == end) break;
            flush();
            ++p;
        }
    }
    flush();
}

}  // namespace

void FormattedListReader::parseList(MessageInputStream& stream) {
    if (!stream.good()) return;
    if (!type_.scanned) return splitTexts(stream, separators_, items_);
    {
        StreamScanSource source(stream);
        ResponseParser parser(source);
        parser.parseList(type_, separators_, items_);
    }
    // The parser has handed back what its scanner did not take; a list that
    // ended at a line feed before the end of the response leaves the stream
    // good, and the rest of the response goes.
    if (stream.good()) stream.sync();
}

}  // namespace qf
