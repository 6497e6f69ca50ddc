#include "parsing/table_scanner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "parsing/number_text.h"

namespace qf {

namespace {

const char* const noSpace = "No space for scanner!";
const char* const tokenOverflow = "Token buffer overflow";
const char* const pushBackOverflow = "Push-back buffer overflow";

using scan::Engine;
using scan::engine;

// Moves n bytes within the window; mostly 0 or 1 of them.
void shift(unsigned char* to, const unsigned char* from, int n) {
    if (n == 1)
        *to = *from;
    else if (n > 1)
        std::memmove(to, from, static_cast<std::size_t>(n));
}

// A capacity below 1 or beyond any token buffer's need counts as one that
// cannot be allocated.
std::unique_ptr<unsigned char[]> allocateWindow(int capacity) {
    if (capacity < 1 || capacity > (1 << 24)) throw scanner_error(noSpace);
    try {
        return std::make_unique<unsigned char[]>(2 * static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        throw scanner_error(noSpace);
    }
}

}  // namespace

TableScanner::TableScanner(int capacity) : window_(allocateWindow(capacity)), capacity_(capacity) {
    std::memcpy(classMap_, scan::scanClass, sizeof classMap_);
    findDigitRuns();
}

TableScanner::~TableScanner() = default;

void TableScanner::scanBytesAs(const unsigned char (&like)[256]) {
    for (int b = 0; b < 256; ++b) classMap_[b] = scan::scanClass[like[b]];
    findDigitRuns();
}

// The scanner's own copy of the transitions, with digitRunBit on those into
// a state that loops on the digits' class and no other, when the ten digits
// and no other byte have that class: the walk takes the digits that keep the
// automaton in such a state eight at a time, without the dependence of one
// step on the last.
void TableScanner::findDigitRuns() {
    const unsigned k = classMap_[static_cast<unsigned char>('0')];
    int members = 0;
    for (int b = 0; b < 256; ++b) members += classMap_[b] == k;
    bool digitsAlone = members == 10;
    for (int b = '0'; b <= '9'; ++b) digitsAlone = digitsAlone && classMap_[b] == k;
    static_assert(sizeof next_ == sizeof engine.next);
    for (int j = 0; j < Engine::entryCount; ++j) {
        std::uint16_t entry = engine.next[j];
        if (digitsAlone && engine.selfLoops[entry & Engine::offsetMask] == (1u << k))
            entry |= Engine::digitRunBit;
        next_[j] = entry;
    }
}

void TableScanner::fail(const char* text) {
    failure_ = text;
    throw scanner_error(text);
}

void TableScanner::recentre() {
    unsigned char* const front = window_.get();
    shift(front, text_, filled_);
    text_ = front;
}

// The walk over [p, limit), which is not empty, from w's state, with the
// characters walked before p counted in walked: the one loop that steps the
// automaton. Returns whether it came to a stop (the character that stopped it
// is walked); walked and w say how far it went and what matched.
inline bool TableScanner::walkBytes(Walk& w, const unsigned char* p, const unsigned char* limit,
                                    int& walked) const {
    const unsigned char* const from = p;
    const unsigned char* matchEnd = nullptr;
    unsigned state = w.state;
    unsigned matchState = 0;
    unsigned next;
    do {
        next = next_[state + classMap_[*p++]];
        state = next & Engine::offsetMask;
        if (!(next & Engine::flagBits)) continue;
        if (next & Engine::acceptBit) {
            matchEnd = p;
            matchState = state;
        }
        if (next & Engine::stopBit) break;
        if (next & Engine::digitRunBit) {
            p = reinterpret_cast<const unsigned char*>(
                skipDigits(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(limit)));
            if (next & Engine::acceptBit) matchEnd = p;
        }
    } while (p != limit);
    if (matchEnd) {
        w.matchLength = walked + static_cast<int>(matchEnd - from);
        w.matchState = matchState;
    }
    walked += static_cast<int>(p - from);
    w.state = state;
    return (next & Engine::stopBit) != 0;
}

// The held characters first, then the supplied span in place, then the
// source a character at a time, until the automaton stops.
int TableScanner::walk() {
    // Set once the source has reported its end during this call: it is not
    // asked again until atEndOfInput says there is more.
    bool endReported = false;
    for (;;) {
        retire();
        Walk w{startState()};
        int walked = 0;
        bool atEnd = false;
        for (bool stopped = false; !stopped;) {
            if (walked == capacity_) fail(tokenOverflow);
            if (walked < filled_) {
                stopped = walkBytes(w, text_ + walked, text_ + filled_, walked);
            } else if (spanNext_ != spanEnd_) {
                // Walked in place; behind held characters in the window the
                // walked bytes join them there.
                const unsigned char* const from = spanNext_;
                if (filled_ == 0) {
                    inWindow_ = false;
                    text_ = from;
                }
                const unsigned char* const limit =
                    from + std::min<std::ptrdiff_t>(spanEnd_ - from, capacity_ - walked);
                stopped = walkBytes(w, from, limit, walked);
                const int n = walked - filled_;
                if (inWindow_)
                    std::memcpy(windowText() + filled_, from, static_cast<std::size_t>(n));
                spanNext_ += n;
                filled_ = walked;
            } else if (endReported) {
                atEnd = true;
                break;
            } else {
                keepInWindow();
                const int c = readChar();
                if (c < 0) {
                    endReported = atEnd = true;
                    break;
                }
                windowText()[filled_++] = static_cast<unsigned char>(c);
            }
        }
        if (atEnd && walked == 0) {
            if (atEndOfInput()) return endOfInput;
            endReported = false;
            continue;
        }
        if (w.matchLength == 0) {
            dropFirst();
            continue;
        }
        length_ = w.matchLength;
        return engine.accept[w.matchState];
    }
}

// Nothing matches at the first character held: it becomes a token of its
// own, goes to echo, and is retired with the next walk.
void TableScanner::dropFirst() {
    length_ = 1;
    echo(text_[0]);
}

// The character after the token. One held behind it is taken out of the
// window; one taken from the span while a token lies there moves the token to
// the window first, since the span no longer follows it.
int TableScanner::takeChar() {
    if (filled_ > length_) {
        keepInWindow();
        unsigned char* const text = windowText();
        const int c = text[length_];
        shift(text + length_, text + length_ + 1, filled_ - length_ - 1);
        --filled_;
        return c;
    }
    if (spanNext_ != spanEnd_) {
        if (filled_ > 0) keepInWindow();
        return *spanNext_++;
    }
    keepInWindow();
    return readChar();
}

int TableScanner::input() {
    throwIfFailed();
    int c = takeChar();
    previousChar_ = c;
    return c;
}

// peek with nothing held after the token: the character comes from the
// source and stays held, in place when the token lies in the span.
int TableScanner::peekFromSource() {
    if (filled_ >= capacity_) fail(pushBackOverflow);
    if (spanNext_ != spanEnd_ && !inWindow_) {
        if (filled_ == 0) text_ = spanNext_;
        ++filled_;
        return *spanNext_++;
    }
    const int c = takeChar();
    if (c >= 0) {
        keepInWindow();
        windowText()[filled_++] = static_cast<unsigned char>(c);
    }
    return c;
}

int TableScanner::unput(int c) {
    throwIfFailed();
    if (filled_ >= capacity_) fail(pushBackOverflow);
    keepInWindow();
    unsigned char* const text = windowText();
    shift(text + length_ + 1, text + length_, filled_ - length_);
    text[length_] = static_cast<unsigned char>(c);
    ++filled_;
    return c;
}

}  // namespace qf
