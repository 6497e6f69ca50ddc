#include "parsing/response_scanner.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "parsing/number_text.h"

namespace qf {

ResponseScanner::ResponseScanner(ScanSource& source, ParseMode mode, TokenValueSink& value,
                                 std::string_view separators, Numbers numbers)
    : TableScanner(tokenCapacity),
      source_(source),
      mode_(mode),
      value_(value),
      plainNumbers_(numbers == Numbers::PlainOnesDirect) {
    if (separators.empty()) separators = ",";
    // The bytes stay as the response has them; only the automaton sees each
    // separator as "," and a "," outside the set as the first separator. So
    // texts keep the input's own characters.
    for (int b = 0; b < 256; ++b) scansAs_[b] = static_cast<unsigned char>(b);
    if (separators.find(',') == std::string_view::npos)
        scansAs_[static_cast<unsigned char>(',')] = static_cast<unsigned char>(separators[0]);
    for (char s : separators) scansAs_[static_cast<unsigned char>(s)] = ',';
    scanBytesAs(scansAs_);
    // Number tokens can then be converted as they stand unless a byte that
    // numbers are made of scans as another.
    auto inNumbers = [](unsigned char b) {
        return (b <= 0x20 && b != '\n') || (b >= '0' && b <= '9') || b == '+' || b == '-' ||
               b == '.' || b == 'E' || b == 'e';
    };
    for (int b = 0; b < 256; ++b) {
        if (scansAs_[b] != b &&
            (inNumbers(static_cast<unsigned char>(b)) || inNumbers(scansAs_[b])))
            verbatimNumbers_ = false;
        endsItem_[b] = scansAs_[b] == '\n' || scansAs_[b] == ',';
        separates_[b] = scansAs_[b] == ',';
    }
}

ResponseScanner::~ResponseScanner() {
    source_.unread(suppliedLeft());
}

int ResponseScanner::nextToken() {
    if (plainNumbers_ && verbatimNumbers_ && startCondition() == scan::Start_Response)
        if (const int token = plainNumber(); token != noToken) return token;
    // The rules a list is made of first, as plain branches: a jump table
    // costs more where numbers and separators alternate.
    const int rule = nextMatch();
    if (rule == scan::Rule_Separator) return Token_Separator;
    if (rule == scan::Rule_Real || rule == scan::Rule_Exponent) return realAction();
    if (rule == scan::Rule_Integer) return integerAction();
    switch (rule) {
        case endOfInput:
            return Token_End;
        case scan::Rule_Initial:
            return initialAction();
        case scan::Rule_Newline:
            return Token_Newline;
        case scan::Rule_Text:
            return textAction();
    }
    return Token_End;  // no other rule exists
}

int ResponseScanner::readChar() {
    std::span<const unsigned char> span = source_.fetch();
    if (span.empty()) return -1;
    supply(span.data() + 1, span.data() + span.size());
    return span[0];
}

void ResponseScanner::collectText(std::string& text) {
    for (;;) {
        int c = input();
        if (c < 0) return;
        if (endsItem(c)) {
            unput(c);
            return;
        }
        text.push_back(static_cast<char>(c));
    }
}

// Everything after the number, up to the end of the input.
std::string ResponseScanner::rest() {
    std::string rest;
    for (int c; (c = input()) >= 0;) rest.push_back(static_cast<char>(c));
    return rest;
}

void ResponseScanner::keepRest(const std::string& rest) {
    if (mode_ == ParseMode_Number) savedRest_ += rest;
}

std::string_view ResponseScanner::numberText(char (&buffer)[tokenCapacity]) const {
    std::size_t n = 0;
    for (char ch : token()) {
        unsigned char as = scansAs_[static_cast<unsigned char>(ch)];
        // Number tokens hold blanks (0x00-0x20 but line feed), signs, digits,
        // "." and exponent letters; the blanks are left out.
        buffer[n] = static_cast<char>(as);
        n += as > 0x20;
    }
    return {buffer, n};
}

// The first character of the response goes back to be scanned by the
// response rules; the caller discards what this returns.
int ResponseScanner::initialAction() {
    unput(static_cast<unsigned char>(token()[0]));
    setStartCondition(scan::Start_Response);
    return mode_;
}

// A number as instruments send most of them, read without walking the
// automaton: an optional sign, digits with an optional point, an optional
// exponent, and right behind it a byte that ends the item, all within
// [first, last). For such text the automaton's longest match is the number
// itself (no rule goes on over a separator or line feed), and its rule is the
// integer's when no point or exponent follows the digits and a real's
// otherwise, except that a signed number whose point no digit follows is no
// number of the grammar. The digits are passed once: an integer ends at the
// first other byte, and a real where its conversion stops. Returns false for
// anything else, which takes the automaton's way. ends holds the bytes that
// may follow the number: those that end an item, or only the separators.
// Inline: the run of plain items reads every item through it.
[[gnu::always_inline]] inline bool ResponseScanner::readPlain(const char* first, const char* last,
                                                              Plain& number,
                                                              const bool (&ends)[256]) const {
    if (first == last) return false;
    const bool signedNumber = *first == '+' || *first == '-';
    const char* const mantissa = first + signedNumber;
    // The first byte that is not a digit: a byte at a time, as the digits in
    // front of a point are few (a real's conversion passes its digits once).
    const char* other = mantissa;
    while (other != last && detail::isDigit(*other)) ++other;
    if (other == last) return false;
    double magnitude;  // set by the conversion that reads a real
    if (other != mantissa && ends[static_cast<unsigned char>(*other)]) {
        magnitude = 0.0;
        number.integer = integerFromText({first, other});
        if (!number.integer) unsignedRealFromText(mantissa, other, magnitude);
        number.isInteger = true;
        number.end = other;
    } else {
        if (!(other != mantissa || *other == '.')) return false;
        const char* const end = unsignedRealFromText(mantissa, last, magnitude);
        if (!end || end == last || !ends[static_cast<unsigned char>(*end)]) return false;
        // other[1] is at most the byte after the number, which is no digit.
        // The sign last: it is as likely as not, the point with no digit after it rare.
        if (*other == '.' && !detail::isDigit(other[1]) && signedNumber) return false;
        number.isInteger = false;
        number.end = end;
    }
    // The sign bit set without a branch: signs of a trace's values follow no
    // pattern a predictor could learn.
    const std::uint64_t sign = static_cast<std::uint64_t>(*first == '-') << 63;
    number.value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
    return true;
}

// The bytes ahead as one plain number, the byte that ends it taken as
// look-ahead. Returns the token, or noToken.
int ResponseScanner::plainNumber() {
    const std::span<const unsigned char> ahead = bytesAhead();
    const char* const first = reinterpret_cast<const char*>(ahead.data());
    const char* const last = first + std::min<std::size_t>(ahead.size(), tokenCapacity);
    Plain number;
    if (!readPlain(first, last, number, endsItem_)) return noToken;
    takeToken(static_cast<int>(number.end - first), 1);
    return number.isInteger ? integerToken(number.integer, number.value) : realToken(number.value);
}

// Whether the item from p on is cut off by the end of the bytes supplied:
// fewer than a token's capacity of them are left, and none ends an item.
bool ResponseScanner::cutOff(const char* p, const char* end) const {
    if (end - p >= tokenCapacity) return false;
    for (; p != end; ++p)
        if (endsItem_[static_cast<unsigned char>(*p)]) return false;
    return true;
}

// The cut-off item, its cut characters of the bytes supplied held, read on
// into the next bytes of the source. When it is a plain number in the double
// range followed by a separator, the item is taken: the scanner stands after
// it as after the run's other items, and the end of the new bytes is
// returned with the number, its end the separator among them. Otherwise the
// end is null, and the scanner holds the characters for the automaton, which
// goes on over the new bytes as it would have from the cut.
ResponseScanner::Across ResponseScanner::readAcross(std::size_t cut) {
    holdBytesAhead();
    const std::span<const unsigned char> next = source_.fetch();
    if (next.empty()) return {};
    supply(next.data(), next.data() + next.size());
    const std::span<const unsigned char> joined = heldThenAhead(tokenCapacity);
    const char* const first = reinterpret_cast<const char*>(joined.data());
    Plain number;
    if (!readPlain(first, first + joined.size(), number, separates_)) return {};
    if (!number.isInteger && !std::isfinite(number.value)) return {};
    // The held characters end no item, so the separator is a new byte; the
    // number's last character may be a held one.
    const std::size_t at = static_cast<std::size_t>(number.end - first);
    number.end = reinterpret_cast<const char*>(next.data()) + (at - cut);
    takeSeparatorAt(reinterpret_cast<const unsigned char*>(number.end),
                    static_cast<unsigned char>(first[at - 1]));
    return {reinterpret_cast<const char*>(next.data() + next.size()), number};
}

std::size_t ResponseScanner::plainItems() {
    if (!(plainNumbers_ && verbatimNumbers_ && startCondition() == scan::Start_Response) ||
        singleNumber())
        return 0;
    const std::span<const unsigned char> ahead = bytesAhead();
    if (ahead.empty()) return 0;
    const char* p = reinterpret_cast<const char*>(ahead.data());
    const char* end = p + ahead.size();
    // The scanner is left as nextToken leaves it after the last number handed
    // to the sink and its separator, once the run ends or the sink throws:
    // only the last item's separator and the number's last character, right
    // before it, decide that state. (An item read across sets it itself.)
    struct LastItem {
        ResponseScanner& scanner;
        const char* separator = nullptr;
        void settle() {
            if (!separator) return;
            scanner.takeSeparatorAt(reinterpret_cast<const unsigned char*>(separator),
                                    static_cast<unsigned char>(separator[-1]));
            separator = nullptr;
        }
        ~LastItem() { settle(); }
    } lastItem{*this};
    // Values go straight into the sink's room while it has one, and through
    // its calls otherwise; the room is counted as given before each call.
    std::span<double> room = value_.numberRoom();
    double* slot = room.data();
    double* roomEnd = slot + room.size();
    // The items taken are those stored in the room so far, slot - room's
    // start, and the others: no count is kept per item.
    std::size_t takenElsewhere = 0;
    for (Plain number;;) {
        const char* const last = p + std::min<std::ptrdiff_t>(end - p, tokenCapacity);
        // A line feed ends the list, and a real beyond the double range is
        // text: both are left to nextToken. An item that the end of the
        // bytes supplied cuts off is read on into the next ones.
        if (readPlain(p, last, number, separates_)) [[likely]] {
            if (!number.isInteger && !std::isfinite(number.value)) break;
            lastItem.separator = number.end;
        } else {
            if (!cutOff(p, end)) break;
            lastItem.settle();
            // Returned by value: number's address is never taken, so that it
            // can stay in registers.
            const Across across = readAcross(static_cast<std::size_t>(end - p));
            if (!across.end) break;
            end = across.end;
            number = across.number;
        }
        const char* const separator = number.end;
        p = separator + 1;
        const bool integer = number.isInteger && number.integer;
        if (slot != roomEnd) [[likely]] {
            *slot++ = integer ? static_cast<double>(*number.integer) : number.value;
            continue;
        }
        const auto stored = static_cast<std::size_t>(slot - room.data());
        takenElsewhere += stored + 1;
        value_.tookNumbers(stored);
        if (integer)
            value_.integer(*number.integer);
        else
            value_.real(number.value);
        room = value_.numberRoom();
        slot = room.data();
        roomEnd = slot + room.size();
    }
    const auto stored = static_cast<std::size_t>(slot - room.data());
    value_.tookNumbers(stored);
    return takenElsewhere + stored;
}

int ResponseScanner::integerAction() {
    if (continuesAsText()) return textAction();
    // A token read whole is blank-free; any other is read again without blanks.
    std::string_view number = token();
    std::size_t used = 0;
    std::optional<std::int32_t> i = verbatimNumbers_ ? integerFromText(number, &used) : 0;
    char buffer[tokenCapacity];
    if (used != number.size()) {
        number = numberText(buffer);
        i = integerFromText(number);
    }
    return integerToken(i, i ? 0.0 : realFromText(number));
}

int ResponseScanner::realAction() {
    if (continuesAsText()) return textAction();
    std::string_view number = token();
    std::size_t used = 0;
    double d = verbatimNumbers_ ? realFromText(number, &used) : 0.0;
    char buffer[tokenCapacity];
    if (used != number.size()) d = realFromText(numberText(buffer));
    return realToken(d);
}

// The current token stays a number: i when it is in range, else d. In the
// single-number modes the rest of the input is taken first.
int ResponseScanner::integerToken(std::optional<std::int32_t> i, double d) {
    if (singleNumber()) keepRest(rest());
    if (i) {
        value_.integer(*i);
        return Token_Integer;
    }
    value_.real(d);
    return Token_Real;
}

int ResponseScanner::realToken(double d) {
    if (!singleNumber() && std::isfinite(d)) {
        value_.real(d);
        return Token_Real;
    }
    std::string after;
    if (singleNumber()) after = rest();
    if (std::isfinite(d)) {
        keepRest(after);
        value_.real(d);
        return Token_Real;
    }
    // Beyond the double range, such as 1E999: the token and the rest as text.
    std::string text(token());
    text += after;
    value_.text(text);
    return Token_String;
}

// The token and what follows it up to the end of the item, as text: a text
// token, or a number token that goes on as text.
int ResponseScanner::textAction() {
    std::string text(token());
    collectText(text);
    value_.text(text);
    return Token_String;
}

}  // namespace qf
