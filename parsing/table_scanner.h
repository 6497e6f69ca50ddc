// The scanning engine: a deterministic automaton walked over the bytes a
// scanner supplies, with start conditions, the longest match with rule
// priority, push-back, and three hooks through which a scanner gets its
// characters and sees the bytes it drops. The automaton is data
// (parsing/scanner_tables.h); the engine knows nothing of the rules but their
// numbers.
//
// Characters come in two ways. A scanner may supply() a span of bytes that the
// engine reads inline, one pointer step per character; only when the span is
// used up does the engine call the readChar hook, which may supply the next
// span. So a buffered source costs no call per character.
//
// The current token and the look-ahead characters already taken behind it
// (at most capacity in all) are read where they lie in the supplied span: a
// token is not copied. Only what must outlive its span goes to the token
// window (twice the capacity): the characters taken when the span runs out
// before the walk ends, and a token that push-back or input rearranges. One
// loop walks the automaton, over held characters and supplied ones alike;
// digits that keep the automaton in its state are taken eight at a time. The
// matches are the plain walk's: tests compare the two over random inputs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "parsing/scanner_engine.h"
#include "parsing/scanner_tables.h"

namespace qf {

// A failure of the scanner itself: a token longer than the buffer, a push-back
// with no room, buffers that cannot be allocated. The scan cannot go on; the
// scanner raises the same failure again on every later use.
class scanner_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TableScanner {
  public:
    // What nextMatch returns when the input is exhausted.
    static constexpr int endOfInput = -1;

    // A scanner whose token buffer holds capacity characters.
    explicit TableScanner(int capacity);
    virtual ~TableScanner();
    TableScanner(const TableScanner&) = delete;
    TableScanner& operator=(const TableScanner&) = delete;

    // Retires the current token and finds the next: the longest prefix of the
    // remaining input that a rule of the current start condition matches, the
    // rule with the lower number winning a tie. Returns that rule's number, or
    // endOfInput. A byte that starts no match goes to echo and is dropped.
    int nextMatch() {
        throwIfFailed();
        retire();
        if (filled_ > 0) {
            // A character held after the last token that makes a token alone,
            // such as the separator behind a number, needs no walk.
            const unsigned entry = next_[startState() + classMap_[text_[0]]];
            constexpr unsigned alone = scan::Engine::stopBit | scan::Engine::acceptBit;
            if ((entry & alone) == alone) {
                length_ = 1;
                return scan::engine.accept[entry & scan::Engine::offsetMask];
            }
        }
        return walk();
    }

    // The next character after the current token, taken without running the
    // automaton: a byte 0-255, or -1 when the source is exhausted.
    int input();
    // Pushes c back: it is the next character scanned or taken by input.
    int unput(int c);
    // The character after the current token, left where it is: the same as
    // input followed by unput of what it returned, but for previousChar,
    // which stays as it was.
    int peek() {
        throwIfFailed();
        if (filled_ > length_) return text_[length_];
        return peekFromSource();
    }

    // The current token's text (empty before the first match).
    std::string_view token() const {
        return {reinterpret_cast<const char*>(text_), static_cast<std::size_t>(length_)};
    }
    int capacity() const { return capacity_; }
    int startCondition() const { return startCondition_; }
    void setStartCondition(int condition) { startCondition_ = condition; }
    // Last character of the previous token, or the last one taken by input.
    int previousChar() const { return previousChar_; }

  protected:
    // ---- Hooks ---------------------------------------------------------------
    // The next character when no supplied span is left: a byte 0-255 or -1 at
    // the end. It may supply() the characters after the one it returns.
    virtual int readChar() = 0;
    // Asked when the input is exhausted at the start of a token: nonzero ends
    // the scan; zero means more input has been made available.
    virtual int atEndOfInput() { return 1; }
    // A character that starts no match, which the scan drops; by default
    // without a trace.
    virtual void echo(int) {}

    // ---- For derived scanners ------------------------------------------------
    // The bytes [begin, end) are the next characters of the input.
    void supply(const unsigned char* begin, const unsigned char* end) {
        spanNext_ = begin;
        spanEnd_ = end;
    }
    // Supplied bytes not taken yet.
    std::size_t suppliedLeft() const { return static_cast<std::size_t>(spanEnd_ - spanNext_); }
    // Each byte b scans as the byte like[b] does: it takes like[b]'s
    // character class.
    void scanBytesAs(const unsigned char (&like)[256]);
    bool scansAsLineFeed(int c) const {
        return c >= 0 && classMap_[static_cast<unsigned char>(c)] == lineFeedClass;
    }
    std::uint8_t classOf(unsigned char c) const { return classMap_[c]; }

    // For a scanner that recognises some tokens itself, in the tokens' own
    // terms and with the automaton's results. bytesAhead retires the current
    // token and returns the supplied bytes that follow, when no character is
    // held after it (else nothing). takeToken makes the first length of those
    // bytes the current token and the next held ones look-ahead, as a walk
    // that had read that far would; the token holds no line feed, and length
    // + held is at most the capacity and the bytes ahead. The token stays
    // where it lies.
    std::span<const unsigned char> bytesAhead() {
        throwIfFailed();
        retire();
        if (filled_ > 0) return {};
        return {spanNext_, spanEnd_};
    }
    void takeToken(int length, int held) {
        inWindow_ = false;
        text_ = spanNext_;
        filled_ = length + held;
        spanNext_ += filled_;
        length_ = length;
    }
    // For a run of such tokens, after which only the last one decides the
    // state: a separator token of one character at `separator`, among the
    // bytes ahead, behind a token whose last character was previous, as a
    // walk that matched both leaves it.
    void takeSeparatorAt(const unsigned char* separator, int previous) {
        inWindow_ = false;
        text_ = separator;
        spanNext_ = separator + 1;
        filled_ = 1;
        length_ = 1;
        previousChar_ = previous;
    }
    // For a token that the end of the span cuts off: the bytes ahead join the
    // characters held behind the current token in the window, as a walk that
    // read to the span's end holds them, and the span is used up. At most
    // the capacity of bytes may be held in all.
    void holdBytesAhead() {
        const int n = static_cast<int>(spanEnd_ - spanNext_);
        keepInWindow();
        if (n > 0) std::memcpy(windowText() + filled_, spanNext_, static_cast<std::size_t>(n));
        filled_ += n;
        spanNext_ = spanEnd_;
    }
    // The characters held behind the current token, followed by bytes ahead
    // up to upTo in all, side by side in the window for the scanner to read;
    // the bytes ahead stay supplied and the held ones held.
    std::span<const unsigned char> heldThenAhead(int upTo) {
        keepInWindow();
        unsigned char* const held = windowText() + length_;
        const int have = filled_ - length_;
        const int more =
            static_cast<int>(std::min<std::ptrdiff_t>(spanEnd_ - spanNext_, upTo - have));
        if (more > 0) std::memcpy(held + have, spanNext_, static_cast<std::size_t>(more));
        return {held, static_cast<std::size_t>(have + std::max(more, 0))};
    }

  private:
    static constexpr std::uint8_t lineFeedClass = scan::Engine::lineFeedClass;

    [[noreturn]] void fail(const char* text);
    void throwIfFailed() const {
        if (failure_) throw scanner_error(failure_);
    }
    // The current token is passed. Characters held behind it in the window
    // move to the window's front only once they have passed its middle, so
    // that the usual retire is a few additions; with none held, the next
    // token is read in the span again.
    void retire() {
        if (length_ == 0) return;
        previousChar_ = text_[length_ - 1];
        text_ += length_;
        filled_ -= length_;
        length_ = 0;
        if (inWindow_) {
            if (filled_ == 0)
                inWindow_ = false;
            else if (text_ - window_.get() >= capacity_)
                recentre();
        }
    }
    void recentre();
    // Moves the token and the characters held behind it into the window, at
    // its front, where they outlive the span and can be rearranged.
    void keepInWindow() {
        if (inWindow_) return;
        if (filled_ > 0) std::memcpy(window_.get(), text_, static_cast<std::size_t>(filled_));
        text_ = window_.get();
        inWindow_ = true;
    }
    // The token's first character, in the window.
    unsigned char* windowText() { return window_.get() + (text_ - window_.get()); }
    unsigned startState() const {
        return scan::engine.start[scan::engine.lineStartMatters && scansAsLineFeed(previousChar_)
                                      ? startCondition_ + 1
                                      : startCondition_];
    }
    // Where a walk stands: its state, and the longest match so far (length 0
    // for none).
    struct Walk {
        unsigned state;
        int matchLength = 0;
        unsigned matchState = 0;
    };
    int walk();
    bool walkBytes(Walk& w, const unsigned char* p, const unsigned char* limit, int& walked) const;
    void dropFirst();
    void findDigitRuns();
    int takeChar();
    int peekFromSource();

    // Twice the capacity; it holds the token and the characters behind it
    // when inWindow_.
    std::unique_ptr<unsigned char[]> window_;
    int capacity_;
    // The current token, followed by the look-ahead characters already taken
    // from the source, filled_ in all: in the window, or in the span right in
    // front of spanNext_.
    const unsigned char* text_ = nullptr;
    bool inWindow_ = false;
    int filled_ = 0;
    int length_ = 0;  // length of the current token
    int startCondition_ = scan::Start_Initial;
    int previousChar_ = '\n';
    const unsigned char* spanNext_ = nullptr;
    const unsigned char* spanEnd_ = nullptr;
    const char* failure_ = nullptr;  // set once the scan has failed
    std::uint8_t classMap_[256];
    std::uint16_t next_[scan::Engine::entryCount];  // see findDigitRuns
};

}  // namespace qf
