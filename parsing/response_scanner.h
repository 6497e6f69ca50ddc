// The response scanner: the table scanner with the response grammar's
// actions. It takes the characters of one response from a ScanSource, lets
// the caller's separator characters scan as ",", and hands out numbers, text
// items, separators, line feeds and the end of input, with the value of each
// number or text token written to a TokenValueSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "parsing/scan_source.h"
#include "parsing/scanner_codes.h"
#include "parsing/table_scanner.h"

namespace qf {

// Receives the value of each number or text token; every value replaces the
// previous one. Text arrives as the response's own bytes.
class TokenValueSink {
  public:
    virtual void integer(std::int32_t value) = 0;
    virtual void real(double value) = 0;
    virtual void text(std::string_view value) = 0;

    // Room where a run of plain numbers may store its values straight, each
    // as its double (an integer too), with no call per value; tookNumbers(n)
    // then counts the first n as given. A sink whose numbers are not simply
    // their doubles offers none. The room is good until the next call of
    // integer, real or text.
    virtual std::span<double> numberRoom() { return {}; }
    virtual void tookNumbers(std::size_t) {}

  protected:
    ~TokenValueSink() = default;
};

class ResponseScanner final : public TableScanner {
  public:
    // Characters the token buffer holds: a number token has at most 99.
    static constexpr int tokenCapacity = 100;

    // How number tokens are found. Plain numbers (see plainNumber) are read
    // directly by default; AllThroughTheAutomaton walks the automaton for
    // every token, the reference the direct reading is tested against.
    enum class Numbers { PlainOnesDirect, AllThroughTheAutomaton };

    // separators: the characters that separate items; each scans as ",", and
    // a "," that is not among them scans as the first of them. An empty text
    // stands for ",".
    ResponseScanner(ScanSource& source, ParseMode mode, TokenValueSink& value,
                    std::string_view separators, Numbers numbers = Numbers::PlainOnesDirect);
    // Returns to the source the bytes it handed out that the scan did not take.
    ~ResponseScanner() override;

    // The next token's code (scanner_codes.h). The first call of a scanner
    // drops the line feeds in front of the response and returns the mode
    // (or Token_End for an empty response); the caller discards it.
    int nextToken();
    // In the list modes: the items ahead that are plain numbers (see
    // readPlain) each followed by a separator, taken in one run, each value
    // given to the sink. Returns how many: for each, nextToken would have
    // returned the number and then Token_Separator, and the scanner is left
    // as it would be then. Anything else ends the run. An item that the
    // end of the bytes supplied cuts off is read on into the source's next
    // bytes, which the run then goes on over: the source is asked for them
    // as nextToken would ask.
    std::size_t plainItems();

    // In ParseMode_Number: the characters of the response after the number.
    const std::string& savedRest() const { return savedRest_; }
    std::string takeSavedRest() { return std::move(savedRest_); }
    ParseMode mode() const { return mode_; }

  protected:
    int readChar() override;

  private:
    bool singleNumber() const {
        return mode_ == ParseMode_Number || mode_ == ParseMode_NumberFlush;
    }
    // Whether c scans as a line feed or ",": the end of a text item.
    bool endsItem(int c) const { return c >= 0 && endsItem_[static_cast<unsigned char>(c)]; }
    // Takes characters with input up to the end of the item and appends them.
    void collectText(std::string& text);
    // Whether the number token goes on as text: in the list modes, when the
    // character after it ends no item. (Taking that character with input
    // and putting it back with unput would leave the scanner as it was, but
    // for previousChar, which the next token sets anew.)
    bool continuesAsText() {
        if (singleNumber()) return false;
        int c = peek();
        return c >= 0 && !endsItem(c);
    }
    std::string rest();
    void keepRest(const std::string& rest);
    // The current number token as the conversions read it: each character as
    // it scans, blanks left out.
    std::string_view numberText(char (&buffer)[tokenCapacity]) const;

    static constexpr int noToken = -1;
    // A plain number read in place: where it ends (at the byte that ends the
    // item), whether it is the integer rule's, the integer when in range, and
    // the value as a real otherwise.
    struct Plain {
        const char* end;
        bool isInteger;
        std::optional<std::int32_t> integer;
        double value;
    };
    bool readPlain(const char* first, const char* last, Plain& number,
                   const bool (&ends)[256]) const;
    int plainNumber();
    bool cutOff(const char* p, const char* end) const;
    struct Across {
        const char* end = nullptr;
        Plain number;
    };
    Across readAcross(std::size_t cut);
    int integerToken(std::optional<std::int32_t> i, double d);
    int realToken(double d);

    int initialAction();
    int integerAction();
    int realAction();
    int textAction();

    ScanSource& source_;
    ParseMode mode_;
    TokenValueSink& value_;
    std::string savedRest_;
    unsigned char scansAs_[256];  // the byte each input byte scans as
    bool plainNumbers_;
    bool verbatimNumbers_ = true;  // number tokens convert as the response has them
    bool endsItem_[256];
    bool separates_[256];  // the bytes that scan as ","
};

}  // namespace qf
