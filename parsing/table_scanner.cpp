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
std::unique_ptr<unsigned char[]> allocateWindow(int capacity, int slack) {
    if (capacity < 1 || capacity > (1 << 24)) throw scanner_error(noSpace);
    try {
        return std::make_unique<unsigned char[]>(2 * static_cast<std::size_t>(capacity) +
                                                 static_cast<std::size_t>(slack));
    } catch (const std::bad_alloc&) {
        throw scanner_error(noSpace);
    }
}

}  // namespace

TableScanner::TableScanner(int capacity)
    : window_(allocateWindow(capacity, copySlack)), capacity_(capacity) {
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
    shift(window_.get(), window_.get() + begin_, filled_);
    begin_ = 0;
}

// The usual case: nothing held, and the supplied span holds more than a
// buffer's worth of characters. The walk then reads the span in place and
// copies what it has walked into the window once, at the end. Returns the
// rule matched or noMatch.
int TableScanner::walkSpan() {
    const unsigned char* const from = spanNext_;
    const unsigned char* const limit = from + capacity_;
    const unsigned char* p = from;
    const unsigned char* matchEnd = from;
    unsigned state = startState();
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
    const int walked = static_cast<int>(p - from);
    // In sixteens: the span and the window have room for a whole buffer and
    // copySlack more.
    unsigned char* to = window_.get() + begin_;
    for (int k = 0; k < walked; k += 16) std::memcpy(to + k, from + k, 16);
    spanNext_ = p;
    filled_ = walked;
    if (!(next & Engine::stopBit)) fail(tokenOverflow);  // walked a whole buffer
    if (matchEnd == from) return noMatch;
    return accept(static_cast<int>(matchEnd - from), matchState);
}

int TableScanner::walk() {
    // Set once the source has reported its end during this call: it is not
    // asked again until atEndOfInput says there is more.
    bool endReported = false;
    for (;;) {
        retire();
        unsigned char* const text = window_.get() + begin_;
        if (filled_ == 0 && spanEnd_ - spanNext_ >= capacity_ + copySlack) {
            const int rule = walkSpan();
            if (rule != noMatch) return rule;
            dropFirst();
            continue;
        }
        unsigned state = startState();
        int i = 0;  // characters walked
        const unsigned char* matchEnd = text;
        unsigned matchState = 0;
        int filled = filled_;
        const unsigned char* p = spanNext_;
        const unsigned char* e = spanEnd_;
        bool atEnd = false;
        for (;;) {
            if (i >= capacity_) {
                spanNext_ = p;
                filled_ = filled;
                fail(tokenOverflow);
            }
            unsigned c;
            if (i < filled) {
                c = text[i];
            } else if (p != e) {
                // Straight over the supplied span, as far as it and the buffer go.
                const unsigned char* limit = p + std::min<std::ptrdiff_t>(e - p, capacity_ - i);
                unsigned char* out = text + i;
                unsigned next;
                do {
                    c = *p++;
                    *out++ = static_cast<unsigned char>(c);
                    next = next_[state + classMap_[c]];
                    state = next & Engine::offsetMask;
                    if (!(next & Engine::flagBits)) continue;
                    if (next & Engine::acceptBit) {
                        matchEnd = out;
                        matchState = state;
                    }
                    if (next & Engine::stopBit) break;
                    if (next & Engine::digitRunBit) {
                        const unsigned char* from = p;
                        p = reinterpret_cast<const unsigned char*>(
                            skipDigits(reinterpret_cast<const char*>(p),
                                       reinterpret_cast<const char*>(limit)));
                        std::memcpy(out, from, static_cast<std::size_t>(p - from));
                        out += p - from;
                        if (next & Engine::acceptBit) matchEnd = out;
                    }
                } while (p != limit);
                i = filled = static_cast<int>(out - text);
                if (next & Engine::stopBit) break;
                continue;
            } else {
                if (endReported) {
                    atEnd = true;
                    break;
                }
                spanNext_ = p;
                filled_ = filled;
                int r = readChar();
                p = spanNext_;
                e = spanEnd_;
                if (r < 0) {
                    endReported = atEnd = true;
                    break;
                }
                c = static_cast<unsigned char>(r);
                text[i] = static_cast<unsigned char>(c);
                filled = i + 1;
            }
            const unsigned next = next_[state + classMap_[c]];
            ++i;
            state = next & Engine::offsetMask;
            if (next & Engine::acceptBit) {
                matchEnd = text + i;
                matchState = state;
            }
            if (next & Engine::stopBit) break;
        }
        spanNext_ = p;
        filled_ = filled;

        if (atEnd && i == 0) {
            if (atEndOfInput()) return endOfInput;
            endReported = false;
            continue;
        }
        if (matchEnd == text) {
            dropFirst();
            continue;
        }
        return accept(static_cast<int>(matchEnd - text), matchState);
    }
}

// Nothing matches at the first character held: it becomes a token of its
// own, goes to echo, and is retired with the next walk.
void TableScanner::dropFirst() {
    const unsigned char c = window_[static_cast<std::size_t>(begin_)];
    length_ = 1;
    echo(c);
}

int TableScanner::takeChar() {
    unsigned char* text = window_.get() + begin_;
    if (filled_ > length_) {
        int c = text[length_];
        shift(text + length_, text + length_ + 1, filled_ - length_ - 1);
        --filled_;
        return c;
    }
    if (spanNext_ != spanEnd_) return *spanNext_++;
    return readChar();
}

int TableScanner::input() {
    throwIfFailed();
    int c = takeChar();
    previousChar_ = c;
    return c;
}

// peek with nothing held after the token: the character comes from the
// source and stays held.
int TableScanner::peekFromSource() {
    if (filled_ >= capacity_) fail(pushBackOverflow);
    int c = takeChar();
    if (c >= 0)
        window_[static_cast<std::size_t>(begin_ + filled_++)] = static_cast<unsigned char>(c);
    return c;
}

int TableScanner::unput(int c) {
    throwIfFailed();
    if (filled_ >= capacity_) fail(pushBackOverflow);
    unsigned char* text = window_.get() + begin_;
    shift(text + length_ + 1, text + length_, filled_ - length_);
    text[length_] = static_cast<unsigned char>(c);
    ++filled_;
    return c;
}

}  // namespace qf
