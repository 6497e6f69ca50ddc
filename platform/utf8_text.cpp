// UTF-8 and UTF-16 conversion of well-formed text.
#include "utf8_text.h"

#include <cstdint>

namespace qf::platform {

// Decodes one code point at a time and encodes it again in the other form, giving up with nullopt
// at the first malformed unit, so a caller never sees a partial string. The two functions share no
// state and accept the same set of code points, so text that one of them converts comes back
// unchanged through the other. Empty input gives an empty string, not nullopt.
std::optional<std::string> utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            // The ++i consumes the low surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // Pairs are consumed whole above, so a low surrogate met here has no partner.
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::u16string> utf16FromUtf8(std::string_view text) {
    // The lead byte's count of continuation bytes and the smallest code point
    // that may use that many (shorter forms are overlong).
    struct Form {
        std::size_t continuations;
        std::uint32_t smallest;
    };
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        }
        Form form{};
        std::uint32_t c = 0;
        if ((lead & 0xE0) == 0xC0) {
            form = {1, 0x80};
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            form = {2, 0x800};
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            form = {3, 0x10000};
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // i is already past the lead byte, so this keeps the loop inside the text.
        if (text.size() - i < form.continuations) return std::nullopt;
        for (std::size_t k = 0; k < form.continuations; ++k) {
            const auto next = static_cast<unsigned char>(text[i++]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below 0x80, and is refused.
        if (c < form.smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace qf::platform
