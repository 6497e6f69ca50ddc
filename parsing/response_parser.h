// The response parser: drives a ResponseScanner through one response and
// checks the order of its tokens. A list is items separated by separators on
// one line: it ends at a line feed or at the end of the input after an item.
// A single number is the first token of the response.
//
// Failures: an item that the mode does not accept raises message 125, 126 or
// 128 with its number (items count from 1), something other than a separator,
// a line feed or the end after an item raises 130, a response that does not
// start with a number raises 129 (all formattedio_parse_error); a failure of
// the scanner itself (a token longer than its buffer, no room to push back)
// raises 130 too, and the scan stops there. Conversions raise message 2008.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "parsing/array_builder.h"
#include "parsing/list_item_sink.h"
#include "parsing/number_type_parse.h"
#include "parsing/response_scanner.h"
#include "parsing/scan_source.h"
#include "parsing/variant_token_sink.h"
#include "quillform/holders.h"

namespace qf {

class ResponseParser {
  public:
    explicit ResponseParser(ScanSource& source) : source_(source) {}
    ResponseParser(const ResponseParser&) = delete;
    ResponseParser& operator=(const ResponseParser&) = delete;
    // Destroying the scanner returns to the source what it did not take.
    ~ResponseParser() = default;

    // One list of a scanned NumberType, in its list mode, each item added to
    // items: numbers as the scanner reads them, texts once accepted.
    void parseList(const NumberTypeParse& type, std::string_view separators, ArrayBuilder& items);
    // One number (ParseMode_Number or ParseMode_NumberFlush). The scanner has
    // read the rest of the response by the time this returns; in
    // ParseMode_Number takeSavedRest() hands it over.
    double parseNumber(ParseMode mode);
    std::string takeSavedRest() { return scanner_->takeSavedRest(); }

  private:
    void start(ParseMode mode, std::string_view separators, TokenValueSink& sink);
    int next();
    std::size_t plainItems();

    ScanSource& source_;
    // The current token's value when it is a text, or the single number; the
    // scanner writes it, the parser converts it.
    unique_variant value_;
    VariantTokenSink sink_{value_};
    // A list's numbers go straight into its items.
    std::optional<ListItemSink> itemSink_;
    std::optional<ResponseScanner> scanner_;
};

}  // namespace qf
