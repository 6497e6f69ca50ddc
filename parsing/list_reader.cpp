#include "parsing/list_reader.h"

#include <utility>

#include "errors/text_conversions.h"
#include "output/number_type.h"
#include "parsing/number_type_parse.h"
#include "parsing/response_parser.h"
#include "parsing/scan_source.h"

namespace qf {

ListReader::ListReader(std::string separators, NumberType type)
    : type_(type), separators_(std::move(separators)) {
    elements_.emplace(numberTypeTraits(type).vt);
}

void ListReader::parseList(MessageInputStream& stream) {
    if (!stream.good()) return;
    const NumberTypeParse& row = *findNumberTypeParse(type_);
    if (!row.scanned) return splitTexts(stream);
    {
        StreamScanSource source(stream);
        ResponseParser parser(source);
        parser.parseList(row.mode, separators_, *elements_);
    }
    // The parser has handed back what its scanner did not take; a list that
    // ended at a line feed before the end of the response leaves the stream
    // good, and the rest of the response goes.
    if (stream.good()) stream.sync();
}

// NumberType_BSTR: every separator character and every line feed ends an item;
// empty items are skipped and nothing is trimmed. The whole response is read.
void ListReader::splitTexts(MessageInputStream& stream) {
    bool endsItem[256] = {};
    for (char s : separators_) endsItem[static_cast<unsigned char>(s)] = true;
    endsItem[static_cast<unsigned char>('\n')] = true;
    std::string item;
    auto flush = [&] {
        if (!item.empty()) elements_->addText(ToWide(item.c_str()));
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

void ListReader::parseNumber(MessageInputStream& stream, bool flushToEnd) {
    if (!stream.good()) return;
    double number;
    std::string rest;
    {
        StreamScanSource source(stream);
        ResponseParser parser(source);
        number = parser.parseNumber(flushToEnd ? ParseMode_NumberFlush : ParseMode_Number);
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
    number_ = number;
}

void ListReader::toArray(VARIANT* result) {
    elements_->toArray(result);
}

}  // namespace qf
