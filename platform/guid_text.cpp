#include "guid_text.h"

#include <cstdint>

namespace qf::platform {
namespace {

// Data1..Data3 are written as numbers (most significant digit first) at 1,
// 10 and 15; Data4 byte by byte at these positions.
constexpr std::size_t kDashes[] = {9, 14, 19, 24};
constexpr std::size_t kByteAt[] = {20, 22, 25, 27, 29, 31, 33, 35};

int hexValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[at]; false if one is not a hex digit.
bool readHex(std::u16string_view text, std::size_t at, int digits, std::uint32_t& value) noexcept {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[at + static_cast<std::size_t>(i)]);
        if (v < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

void writeHex(char16_t* at, std::uint32_t value, int digits) noexcept {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4) at[i] = kDigits[value & 0xF];
}

}  // namespace

void formatGuid(const GUID& g, char16_t (&text)[kGuidTextLength + 1]) noexcept {
    text[0] = u'{';
    writeHex(text + 1, g.Data1, 8);
    writeHex(text + 10, g.Data2, 4);
    writeHex(text + 15, g.Data3, 4);
    for (int i = 0; i < 8; ++i) writeHex(text + kByteAt[i], g.Data4[i], 2);
    for (const std::size_t d : kDashes) text[d] = u'-';
    text[37] = u'}';
    text[38] = u'\0';
}

bool parseGuid(std::u16string_view text, GUID& g) noexcept {
    if (text.size() != kGuidTextLength || text.front() != u'{' || text.back() != u'}') return false;
    for (const std::size_t d : kDashes)
        if (text[d] != u'-') return false;
    std::uint32_t v1, v2, v3, b;
    if (!readHex(text, 1, 8, v1) || !readHex(text, 10, 4, v2) || !readHex(text, 15, 4, v3))
        return false;
    g.Data1 = v1;
    g.Data2 = static_cast<std::uint16_t>(v2);
    g.Data3 = static_cast<std::uint16_t>(v3);
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, kByteAt[i], 2, b)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

}  // namespace qf::platform
