// BSTR allocation: lengths, embedded NULs, odd byte lengths, the layout around
// the text, and reallocation. Expected values follow the platform's answers in
// tests/data/oracle/platform_probe.txt, section "bstr".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quillform/holders.h"

namespace {

using qf::unique_bstr;

// Reads the byte count stored directly in front of the text. It is copied out with memcpy, so no
// DWORD is read through a pointer of another type.
DWORD prefixOf(BSTR s) {
    DWORD n;
    std::memcpy(&n, reinterpret_cast<const char*>(s) - sizeof n, sizeof n);
    return n;
}

// The two bytes after the counted text must be zero.
bool terminated(BSTR s) {
    // Steps by bytes, not characters: for the 3 bytes "abc" the zeros must be at offsets 3 and 4,
    // whereas SysStringLen gives 1 and would lead to offset 2.
    const auto* end = reinterpret_cast<const unsigned char*>(s) + SysStringByteLen(s);
    return end[0] == 0 && end[1] == 0;
}

TEST(Bstr, LengthsAndLayout) {
    // The strings are allocated while this table is built. The character count is the byte count
    // halved and rounded down, so 3 bytes count as 1 character.
    const struct {
        const char* what;
        BSTR s;
        UINT chars, bytes;
    } cases[] = {
        {"SysAllocString", SysAllocString(u"hello"), 5, 10},
        {"empty", SysAllocString(u""), 0, 0},
        {"embedded NUL", SysAllocStringLen(u"a\0b", 3), 3, 6},
        {"text up to the first NUL", SysAllocString(u"a\0b"), 1, 2},
        {"odd byte length", SysAllocStringByteLen("abc", 3), 1, 3},
        {"even byte length", SysAllocStringByteLen("abcd", 4), 2, 4},
        {"no source, counted", SysAllocStringLen(nullptr, 3), 3, 6},
        {"no source, odd bytes", SysAllocStringByteLen(nullptr, 3), 1, 3},
        {"no source, nothing", SysAllocStringLen(nullptr, 0), 0, 0},
        {"no source, no bytes", SysAllocStringByteLen(nullptr, 0), 0, 0},
    };
    for (const auto& c : cases) {
        // Takes ownership of the row's string and frees it at the end of the pass.
        unique_bstr s(c.s);
        // Holds for the zero-length rows too: a null source with length 0 yields an empty string,
        // not null.
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(SysStringLen(s.get()), c.chars) << c.what;
        EXPECT_EQ(SysStringByteLen(s.get()), c.bytes) << c.what;
        EXPECT_EQ(prefixOf(s.get()), c.bytes) << c.what;
        EXPECT_TRUE(terminated(s.get())) << c.what;
    }
}

TEST(Bstr, ContentIsCopied) {
    const char16_t text[] = u"a\0b";
    unique_bstr s(SysAllocStringLen(text, 3));
    EXPECT_NE(s.get(), text);
    EXPECT_EQ(std::u16string(s.get(), 3), std::u16string(text, 3));
    unique_bstr odd(SysAllocStringByteLen("abc", 3));
    EXPECT_EQ(std::memcmp(odd.get(), "abc", 3), 0);
}

TEST(Bstr, NullAndOversized) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // 0x7FFFFFFF characters are 0xFFFFFFFE bytes, which leaves no room in 32 bits for the prefix
    // and terminator. In the next call the doubling itself overflows: 0x80000000 times 2 is 0 in
    // 32 bits.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFF0u), nullptr);  // deviation 4
}

TEST(BstrRealloc, SourceInsideTheOldString) {
    BSTR s = SysAllocString(u"hello");
    // The source lies in the string being replaced, so its text must be taken before the old block
    // goes. "hello" from its second character is "ello"; from the second of that, two characters
    // are "ll".
    EXPECT_TRUE(SysReAllocString(&s, s + 1));
    EXPECT_EQ(std::u16string(s), u"ello");
    EXPECT_TRUE(SysReAllocStringLen(&s, s + 1, 2));
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"ll");
    EXPECT_TRUE(terminated(s));
    SysFreeString(s);
}

TEST(BstrRealloc, WithoutSourceTheOldTextIsKept) {
    BSTR s = SysAllocString(u"hello");
    EXPECT_TRUE(SysReAllocStringLen(&s, nullptr, 3));
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(std::u16string(s), u"hel");
    // Growing from 3 to 8 keeps "hel"; the five characters after it have no promised value, so
    // only the first three are compared.
    EXPECT_TRUE(SysReAllocStringLen(&s, nullptr, 8));
    EXPECT_EQ(SysStringLen(s), 8u);
    EXPECT_EQ(std::u16string(s, 3), u"hel");
    EXPECT_TRUE(terminated(s));
    // SysReAllocString without a source frees the string.
    EXPECT_TRUE(SysReAllocString(&s, nullptr));
    EXPECT_EQ(s, nullptr);
}

TEST(BstrRealloc, FromNullAndFailures) {
    BSTR s = nullptr;
    EXPECT_TRUE(SysReAllocString(&s, u"x"));
    EXPECT_EQ(std::u16string(s), u"x");
    // A length too large fails and leaves the string as it was.
    EXPECT_FALSE(SysReAllocStringLen(&s, u"abc", 0x80000000u));
    EXPECT_EQ(std::u16string(s), u"x");
    SysFreeString(s);
    s = nullptr;
    // With neither an old string nor a source there is no text to keep, so only the length is
    // checked.
    EXPECT_TRUE(SysReAllocStringLen(&s, nullptr, 2));
    EXPECT_EQ(SysStringLen(s), 2u);
    SysFreeString(s);
    // Here the pointer to the string variable is itself null, unlike the null string above, and
    // the call must fail.
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    EXPECT_FALSE(SysReAllocStringLen(nullptr, u"x", 1));
}

}  // namespace
