// FormattedList, reading: ReadList and ReadNumber fill it from one response.
// The scanner takes the response from the stream's buffer a buffered run at a
// time; items go straight into the result array.
#include <utility>

#include "errors/text_conversions.h"
#include "output/formatted_list.h"
#include "output/number_type.h"
#include "parsing/number_type_parse.h"
#include "parsing/response_parser.h"
#include "parsing/scan_source.h"
#include "transport/message_streams.h"

namespace {

// NumberType_BSTR: every separator character and every line feed ends an item;
// empty items are skipped and nothing is trimmed. The whole response is read.
void SplitTexts(MessageInputStream& stream, const std::string& separators, ArrayBuilder& into) {
    bool endsItem[256] = {};
    for (char s : separators) endsItem[static_cast<unsigned char>(s)] = true;
    endsItem[static_cast<unsigned char>('\n')] = true;
    std::string item;
    auto flush = [&] {
        if (!item.empty()) into.addText(ToWide(item.c_str()));
        item.clear();
    };
    qf::StreamScanSource source(stream);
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

VARTYPE ElementType(INT type) {
    return qf::numberTypeTraits(static_cast<NumberType>(type)).vt;
}

}  // namespace

void FormattedList::parseList(MessageInputStream& stream) {
    parsed.emplace(ElementType(type));
    if (!stream.good()) return;
    const qf::NumberTypeParse& row = *qf::findNumberTypeParse(type);
    if (!row.scanned) return SplitTexts(stream, separators, *parsed);
    {
        qf::StreamScanSource source(stream);
        qf::ResponseParser parser(source);
        parser.parseList(row.mode, separators, *this);
    }
    // The parser has handed back what its scanner did not take; a list that
    // ended at a line feed before the end of the response leaves the stream
    // good, and the rest of the response goes.
    if (stream.good()) stream.sync();
}

void FormattedList::parseNumber(MessageInputStream& stream, bool flushToEnd) {
    if (!stream.good()) return;
    double read;
    std::string rest;
    {
        qf::StreamScanSource source(stream);
        qf::ResponseParser parser(source);
        read = parser.parseNumber(flushToEnd ? qf::ParseMode_NumberFlush : qf::ParseMode_Number);
        rest = parser.takeSavedRest();
    }
    if (flushToEnd) {
        stream.sync();
    } else if (!stream.bad()) {
        // The rest of the response, read ahead by the scanner, is read again by
        // the next read, followed by the response's end. A rest cut short by a
        // failed read is not: the member reports that failure instead.
        stream.clear();
        stream.PutBack(rest.data(), rest.size());
    }
    number = read;
}

void FormattedList::toArray(VARIANT* result) {
    if (!parsed) parsed.emplace(ElementType(type));
    parsed->toArray(result);
}
