#include "parsing/response_parser.h"

#include "errors/format_insert.h"
#include "errors/loc_com_error.h"
#include "errors/messages.h"
#include "errors/text_conversions.h"
#include "errors/variant_ops.h"

namespace qf {

namespace {

using formattedio_parse::formattedio_parse_error;

[[noreturn]] void raiseParseError(const MessageRaise& m) {
    throw formattedio_parse_error(m.id, m.helpContext);
}

// The mode's message for an item it does not accept, with the item's number.
[[noreturn]] void raiseNotAccepted(const MessageRaise& m, int item) {
    const std::string text = formatInsert(m.id, item);
    throw formattedio_parse_error(toWide(text.c_str()).get(), m.helpContext);
}

bool isNumber(int token) {
    return token == Token_Integer || token == Token_Real;
}

}  // namespace

void ResponseParser::start(ParseMode mode, std::string_view separators, TokenValueSink& sink) {
    try {
        scanner_.emplace(source_, mode, sink, separators);
    } catch (const scanner_error&) {
        raiseParseError(msg::notParsed);
    }
    // Drops the line feeds in front of the response and enters its grammar.
    next();
}

int ResponseParser::next() {
    try {
        return scanner_->nextToken();
    } catch (const scanner_error&) {
        raiseParseError(msg::notParsed);
    }
}

std::size_t ResponseParser::plainItems() {
    try {
        return scanner_->plainItems();
    } catch (const scanner_error&) {
        raiseParseError(msg::notParsed);
    }
}

void ResponseParser::parseList(const NumberTypeParse& type, std::string_view separators,
                               ArrayBuilder& items) {
    start(type.mode, separators, itemSink_.emplace(items, value_));
    for (int item = 1;; ++item) {
        // Runs of plain numbers and separators need none of the checks below.
        item += static_cast<int>(plainItems());
        const int token = next();
        if (!isNumber(token)) {
            if (!(type.acceptsText && token == Token_String))
                raiseNotAccepted(type.notAccepted, item);
            items.add(value_);
        }
        const int after = next();
        if (after == Token_End || after == Token_Newline) return;
        if (after != Token_Separator) raiseParseError(msg::notParsed);
    }
}

double ResponseParser::parseNumber(ParseMode mode) {
    start(mode, ",", sink_);
    const int token = next();
    if (!isNumber(token)) raiseParseError(msg::notSingleNumberRead);
    if (token == Token_Integer) coerceVariant(&value_, &value_, VT_R8);
    return value_.dblVal;
}

}  // namespace qf
