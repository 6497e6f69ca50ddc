// FormatMessageA from a string: escapes, numbered insertions with printf-style
// formats, and the breaking of output lines at a maximum width.
//
// The printf-style formats are done here, not by the C library, so that the
// output never depends on the process locale.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "local_memory.h"
#include "quillform/win32.h"

namespace {

// The documented limit of a formatted message.
constexpr std::size_t kMaxMessage = 128 * 1024;
constexpr unsigned kMaxInsert = 99;
// "%99!*.*d!" takes its width, precision and value from slots 99, 100 and 101.
constexpr unsigned kMaxSlot = kMaxInsert + 2;
constexpr unsigned kNoGeneratedBreaks = FORMAT_MESSAGE_MAX_WIDTH_MASK;
constexpr std::string_view kNull = "(null)";

// ---- Insert formats ("%1!-8.3s!" -> "-8.3s") ----------------------------------

enum class Length { Default, Short, Long, LongLong, Wide, Pointer };

struct InsertFormat {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    bool widthFromSlot = false, precisionFromSlot = false;
    int width = 0;
    int precision = -1;  // none
    Length length = Length::Default;
    char conversion = 0;    // 0: the format ends before a conversion
    bool known = false;     // a conversion this function formats
    std::string_view tail;  // text printed after the conversion
};

bool isIntegerConversion(char c) {
    return std::strchr("diouxX", c) != nullptr;
}

int parseCount(std::string_view text, std::size_t& i) {
    int n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = std::min(n * 10 + (text[i] - '0'), static_cast<int>(kMaxMessage) + 1);
        ++i;
    }
    return n;
}

InsertFormat parseInsertFormat(std::string_view text) {
    InsertFormat f;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-')
            f.left = true;
        else if (c == '+')
            f.plus = true;
        else if (c == ' ')
            f.space = true;
        else if (c == '#')
            f.alternate = true;
        else if (c == '0')
            f.zero = true;
        else
            break;
    }
    if (i < text.size() && text[i] == '*') {
        f.widthFromSlot = true;
        ++i;
    } else {
        f.width = parseCount(text, i);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] == '*') {
            f.precisionFromSlot = true;
            ++i;
        } else {
            f.precision = parseCount(text, i);
        }
    }
    // Length modifiers; the last one given counts.
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest[0] == 'h') {
            f.length = Length::Short;
            ++i;
        } else if (rest.substr(0, 2) == "ll") {
            f.length = Length::LongLong;
            i += 2;
        } else if (rest[0] == 'l') {
            f.length = Length::Long;
            ++i;
        } else if (rest[0] == 'w') {
            f.length = Length::Wide;
            ++i;
        } else if (rest.substr(0, 3) == "I64") {
            f.length = Length::LongLong;
            i += 3;
        } else if (rest.substr(0, 3) == "I32") {
            f.length = Length::Long;
            i += 3;
        } else if (rest[0] == 'I' && rest.size() > 1 && isIntegerConversion(rest[1])) {
            f.length = Length::Pointer;
            ++i;
        } else if (rest[0] == 'j' || rest[0] == 'z' || rest[0] == 't' || rest[0] == 'L') {
            f.length = Length::LongLong;
            ++i;
        } else {
            break;
        }
    }
    if (i == text.size()) return f;
    f.conversion = text[i];
    // Floating-point conversions are not supported by the platform either (nor
    // the C library's %n): an unknown conversion prints as the text it is.
    f.known = std::strchr("diouxXcCsSp%", f.conversion) != nullptr;
    f.tail = f.known ? text.substr(i + 1) : text.substr(i);
    return f;
}

// Which slot types the format reads: its width, its precision, then its value.
enum class SlotType : unsigned char { Unused, Int32, Int64, Pointer };

SlotType valueSlotType(const InsertFormat& f) {
    if (!f.known || f.conversion == '%') return SlotType::Unused;
    if (f.conversion == 's' || f.conversion == 'S' || f.conversion == 'p') return SlotType::Pointer;
    if (f.conversion == 'c' || f.conversion == 'C') return SlotType::Int32;
    return (f.length == Length::LongLong || f.length == Length::Pointer) ? SlotType::Int64
                                                                         : SlotType::Int32;
}

bool isWideText(const InsertFormat& f) {
    const bool upper = f.conversion == 'S' || f.conversion == 'C';
    if (f.length == Length::Short) return false;
    if (f.length == Length::Long || f.length == Length::LongLong || f.length == Length::Wide)
        return true;
    return upper;
}

std::string toAnsi(const WCHAR* units, int count) {
    std::string text;
    if (count <= 0) return text;
    const int n = WideCharToMultiByte(CP_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, units, count, text.data(), n, nullptr, nullptr);
    return text;
}

void pad(std::string& out, std::string_view body, const InsertFormat& f, bool zeroAllowed) {
    const std::size_t width = static_cast<std::size_t>(f.width);
    const std::size_t fill = body.size() < width ? width - body.size() : 0;
    if (f.left) {
        out.append(body);
        out.append(fill, ' ');
    } else {
        out.append(fill, (f.zero && zeroAllowed) ? '0' : ' ');
        out.append(body);
    }
}

void formatInteger(std::string& out, std::uint64_t slot, const InsertFormat& f) {
    const char c = f.conversion;
    const bool isSigned = c == 'd' || c == 'i';
    const unsigned bits = f.length == Length::Short                                       ? 16
                          : (f.length == Length::LongLong || f.length == Length::Pointer) ? 64
                                                                                          : 32;
    std::uint64_t value = bits == 64 ? slot : slot & ((std::uint64_t{1} << bits) - 1);
    bool negative = false;
    if (isSigned && bits < 64 && (value >> (bits - 1))) value |= ~((std::uint64_t{1} << bits) - 1);
    if (isSigned && static_cast<std::int64_t>(value) < 0) {
        negative = true;
        value = ~value + 1;
    }

    // The digits, least significant first.
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
    const char* digitChars = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[64];
    std::size_t n = 0;
    for (std::uint64_t v = value; v; v /= base) digits[n++] = digitChars[v % base];
    if (f.precision < 0 && n == 0) digits[n++] = '0';
    std::size_t zeros = f.precision > 0 && n < static_cast<std::size_t>(f.precision)
                            ? static_cast<std::size_t>(f.precision) - n
                            : 0;
    if (f.alternate && c == 'o' && value != 0 && zeros == 0) zeros = 1;  // a leading 0

    std::string_view prefix;
    if (isSigned && negative)
        prefix = "-";
    else if (isSigned && f.plus)
        prefix = "+";
    else if (isSigned && f.space)
        prefix = " ";
    if (f.alternate && value != 0 && (c == 'x' || c == 'X')) prefix = c == 'x' ? "0x" : "0X";

    const std::size_t width = static_cast<std::size_t>(f.width);
    if (f.zero && !f.left && prefix.size() + zeros + n < width) zeros = width - prefix.size() - n;
    std::string body;
    body.reserve(prefix.size() + zeros + n);
    body.append(prefix);
    body.append(zeros, '0');
    while (n) body += digits[--n];
    pad(out, body, f, false);
}

void formatPointer(std::string& out, std::uint64_t slot, const InsertFormat& f) {
    std::string body = f.alternate ? "0X" : "";
    for (int shift = 60; shift >= 0; shift -= 4) body += "0123456789ABCDEF"[(slot >> shift) & 0xF];
    pad(out, body, f, false);
}

void formatCharacter(std::string& out, std::uint64_t slot, const InsertFormat& f) {
    std::string body;
    if (isWideText(f)) {
        const WCHAR unit = static_cast<WCHAR>(slot & 0xFFFF);
        body = toAnsi(&unit, 1);
    } else {
        body.assign(1, static_cast<char>(slot & 0xFF));
    }
    pad(out, body, f, true);
}

void formatString(std::string& out, std::uint64_t slot, const InsertFormat& f) {
    const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(slot));
    const std::size_t limit = f.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(f.precision);
    std::string body;
    if (!p) {
        body = kNull.substr(0, std::min(limit, kNull.size()));
    } else if (isWideText(f)) {
        const auto* s = static_cast<const WCHAR*>(p);
        std::size_t n = 0;
        while (n < limit && s[n]) ++n;
        body = toAnsi(s, static_cast<int>(n));
    } else {
        const auto* s = static_cast<const char*>(p);
        std::size_t n = 0;
        while (n < limit && s[n]) ++n;
        body.assign(s, n);
    }
    pad(out, body, f, true);
}

// ---- Insert arguments ---------------------------------------------------------

// The caller's insertion values as 64-bit slots, numbered from 1. A va_list can
// only be read in order, so every slot up to the highest one used is read once,
// with the type its format gives it.
class InsertArguments {
  public:
    void use(unsigned slot, SlotType type) {
        if (slot > highest_) highest_ = slot;
        types_[slot] = std::max(types_[slot], type);
    }
    unsigned highest() const { return highest_; }

    void readArray(const ULONG_PTR* array) {
        for (unsigned i = 1; i <= highest_; ++i) values_[i] = array[i - 1];
    }
    void readList(va_list* list) {
        for (unsigned i = 1; i <= highest_; ++i) {
            switch (types_[i]) {
                case SlotType::Int32:
                    values_[i] = static_cast<unsigned>(va_arg(*list, int));
                    break;
                case SlotType::Int64:
                    values_[i] = static_cast<std::uint64_t>(va_arg(*list, long long));
                    break;
                case SlotType::Unused:
                case SlotType::Pointer:
                    values_[i] = reinterpret_cast<std::uintptr_t>(va_arg(*list, void*));
                    break;
            }
        }
    }
    std::uint64_t operator[](unsigned slot) const { return values_[slot]; }

  private:
    unsigned highest_ = 0;
    SlotType types_[kMaxSlot + 1] = {};
    std::uint64_t values_[kMaxSlot + 1] = {};
};

// The slots an insertion reads: %n!*.*x! takes its width from slot n, its
// precision from n + 1 and its value from n + 2.
struct InsertSlots {
    unsigned width = 0, precision = 0, value = 0;
};

InsertSlots slotsOf(unsigned number, const InsertFormat& f) {
    InsertSlots s;
    unsigned next = number;
    if (f.widthFromSlot) s.width = next++;
    if (f.precisionFromSlot) s.precision = next++;
    if (valueSlotType(f) != SlotType::Unused) s.value = next;
    return s;
}

void registerSlots(InsertArguments& args, unsigned number, const InsertFormat& f) {
    const InsertSlots s = slotsOf(number, f);
    if (s.width) args.use(s.width, SlotType::Int32);
    if (s.precision) args.use(s.precision, SlotType::Int32);
    if (s.value) args.use(s.value, valueSlotType(f));
}

void formatInsert(std::string& out, unsigned number, InsertFormat f, const InsertArguments& args) {
    const InsertSlots s = slotsOf(number, f);
    if (s.width) {
        const int w = static_cast<int>(static_cast<std::uint32_t>(args[s.width]));
        f.left = f.left || w < 0;
        f.width = std::min(w < 0 ? -static_cast<long long>(w) : w,
                           static_cast<long long>(kMaxMessage) + 1);
    }
    if (s.precision) {
        const int p = static_cast<int>(static_cast<std::uint32_t>(args[s.precision]));
        f.precision = p < 0 ? -1 : std::min(p, static_cast<int>(kMaxMessage) + 1);
    }
    if (f.known) {
        const std::uint64_t v = s.value ? args[s.value] : 0;
        switch (f.conversion) {
            case '%':
                out += '%';
                break;
            case 'c':
            case 'C':
                formatCharacter(out, v, f);
                break;
            case 's':
            case 'S':
                formatString(out, v, f);
                break;
            case 'p':
                formatPointer(out, v, f);
                break;
            default:
                formatInteger(out, v, f);
                break;
        }
    }
    out.append(f.tail);
}

// ---- Line breaking -------------------------------------------------------------

// Builds the output and, with a maximum width, breaks its lines.
//
// A line that has reached the width is broken before the next piece of text
// arrives: at the last run of spaces on the line (the run becomes the line
// break), or right there when the line has none. A run of template characters
// longer than the width is thus split at the width. An insertion is placed
// whole, as the platform places it, when it is no longer than the width; a
// longer one could never fit a line, so its spaces are break points like the
// template's (its words are still never split). No break is generated where the
// message or a hard line break follows anyway.
class LineBuilder {
  public:
    explicit LineBuilder(unsigned width) : width_(width == kNoGeneratedBreaks ? 0 : width) {}

    void templateChar(char c, bool breakPoint) {
        owedBreak();
        if (breakPoint) {
            if (lastSpace_ == npos || lastSpace_ + 1 != out_.size()) runStart_ = out_.size();
            lastSpace_ = out_.size();
        }
        out_ += c;
        ++column_;
    }
    void insertText(std::string_view text) {
        if (!width_ || text.size() <= width_) {
            word(text);
            return;
        }
        while (!text.empty()) {
            if (text[0] == ' ') {
                templateChar(' ', true);
                text.remove_prefix(1);
                continue;
            }
            const std::size_t run = std::min(text.find(' '), text.size());
            word(text.substr(0, run));
            text.remove_prefix(run);
        }
    }
    void hardBreak() { endLine("\r\n"); }
    void carriageReturn() { endLine("\r"); }
    std::string finish() {
        overfullLine();
        return std::move(out_);
    }
    std::size_t size() const { return out_.size(); }

  private:
    static constexpr std::size_t npos = std::string::npos;

    // Text placed whole, without break points.
    void word(std::string_view text) {
        if (text.empty()) return;
        owedBreak();
        out_.append(text);
        column_ += text.size();
    }
    void owedBreak() {
        if (width_ && column_ >= width_) breakLine();
    }
    // A line that ends longer than the width still breaks at its last space.
    void overfullLine() {
        if (width_ && column_ > width_ && lastSpace_ != npos) breakLine();
    }
    void endLine(std::string_view end) {
        overfullLine();
        out_.append(end);
        column_ = 0;
        lastSpace_ = npos;
    }
    void breakLine() {
        if (lastSpace_ != npos) {
            out_.replace(runStart_, lastSpace_ + 1 - runStart_, "\r\n");
            column_ = out_.size() - runStart_ - 2;
        } else {
            out_ += "\r\n";
            column_ = 0;
        }
        lastSpace_ = npos;
    }

    std::string out_;
    std::size_t width_;
    std::size_t column_ = 0;
    std::size_t lastSpace_ = npos;  // the last break point of the line
    std::size_t runStart_ = 0;      // where the run of spaces ending there starts
};

// ---- The template ----------------------------------------------------------------

// Walks a template and hands each element to a visitor:
//   text(c, breakPoint), hardBreak(), carriageReturn(), insert(number, format).
// Returns false for a template that ends inside an escape or an insert format.
template <typename Visitor>
bool walkTemplate(const char* p, unsigned width, bool ignoreInserts, Visitor&& v) {
    const auto lineBreak = [&] {
        if (width == 0)
            v.hardBreak();
        else
            v.text(' ', true);
    };
    while (*p) {
        const char c = *p++;
        if (c == '\r') {
            if (*p == '\n') ++p;
            lineBreak();
            continue;
        }
        if (c == '\n') {
            lineBreak();
            continue;
        }
        if (c != '%') {
            v.text(c, c == ' ');
            continue;
        }
        const char e = *p;
        if (!e) return false;
        if (e == '0') return true;
        ++p;
        if (e == 'n') {
            v.hardBreak();
        } else if (e == 'r') {
            v.carriageReturn();
        } else if (e == 't') {
            v.text('\t', false);
        } else if (ignoreInserts) {
            // Everything else stays as written, to be formatted later; the
            // character after the % is template text again, unless it is a %.
            v.text('%', false);
            if (e == '%')
                v.text('%', false);
            else
                --p;
        } else if (e >= '1' && e <= '9') {
            unsigned number = static_cast<unsigned>(e - '0');
            if (*p >= '0' && *p <= '9') number = number * 10 + static_cast<unsigned>(*p++ - '0');
            std::string_view format = "s";
            if (*p == '!') {
                const char* close = std::strchr(p + 1, '!');
                if (!close) return false;
                format = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
                p = close + 1;
            }
            v.insert(number, parseInsertFormat(format));
        } else {
            v.text(e, false);
        }
    }
    return true;
}

struct SlotCollector {
    InsertArguments& args;
    void text(char, bool) {}
    void hardBreak() {}
    void carriageReturn() {}
    void insert(unsigned number, const InsertFormat& f) { registerSlots(args, number, f); }
};

struct Formatter {
    LineBuilder& lines;
    const InsertArguments& args;
    bool tooLong = false;
    void text(char c, bool breakPoint) {
        if (!tooLong) lines.templateChar(c, breakPoint);
        check();
    }
    void hardBreak() {
        if (!tooLong) lines.hardBreak();
        check();
    }
    void carriageReturn() {
        if (!tooLong) lines.carriageReturn();
        check();
    }
    void insert(unsigned number, const InsertFormat& f) {
        if (tooLong) return;
        std::string piece;
        formatInsert(piece, number, f, args);
        lines.insertText(piece);
        check();
    }
    void check() { tooLong = tooLong || lines.size() > kMaxMessage; }
};

DWORD fail(DWORD error) {
    SetLastError(error);
    return 0;
}

DWORD formatFromString(DWORD flags, const char* source, LPSTR lpBuffer, DWORD nSize,
                       va_list* arguments) {
    const unsigned width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;

    InsertArguments args;
    if (!walkTemplate(source, width, ignoreInserts, SlotCollector{args}))
        return fail(ERROR_INVALID_PARAMETER);
    if (args.highest() > 0) {
        if (!arguments) return fail(ERROR_INVALID_PARAMETER);
        if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
            args.readArray(reinterpret_cast<const ULONG_PTR*>(arguments));
        else
            args.readList(arguments);
    }

    LineBuilder lines(width);
    Formatter formatter{lines, args};
    walkTemplate(source, width, ignoreInserts, formatter);
    if (formatter.tooLong) return fail(ERROR_MORE_DATA);
    const std::string text = lines.finish();
    if (text.empty()) return fail(ERROR_NO_WORK_DONE);

    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto* block = static_cast<char*>(
            qf::platform::localAlloc(std::max<std::size_t>(nSize, text.size() + 1)));
        if (!block) return fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(block, text.data(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = block;
    } else {
        if (text.size() + 1 > nSize) return fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpBuffer, text.data(), text.size() + 1);
    }
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD, DWORD, LPSTR lpBuffer, DWORD nSize,
                     va_list* Arguments) {
    const bool allocate = (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);
    if (allocate) *reinterpret_cast<LPSTR*>(lpBuffer) = nullptr;

    const DWORD sources = dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM);
    if (sources == FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) return fail(ERROR_INVALID_PARAMETER);
        try {
            return formatFromString(dwFlags, static_cast<const char*>(lpSource), lpBuffer, nSize,
                                    Arguments);
        } catch (const std::bad_alloc&) {
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    if (sources & FORMAT_MESSAGE_FROM_STRING) return fail(ERROR_INVALID_PARAMETER);
    // No module or system carries a message table here.
    if (sources) return fail(ERROR_MR_MID_NOT_FOUND);
    return fail(ERROR_INVALID_PARAMETER);
}
