// Text crosses the ANSI code page both ways, as the platform converts it
// (recorded from the platform: code page 1252, its best-fit replacements, and
// "?" for everything else): every byte of a response becomes its character,
// and every character of the text members becomes its byte.
#include <fstream>
#include <map>

#include "tests/acceptance/client.h"

namespace qf::acceptance {
namespace {

// byte -> UTF-16 unit, from the platform's table of the code page.
std::map<int, char16_t> CodePage() {
    std::map<int, char16_t> table;
    std::ifstream in(test::dataPath("oracle/cp1252.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("byte ", 0) != 0) continue;
        const int byte = std::stoi(line.substr(5, 2), nullptr, 16);
        const std::size_t u = line.find("U+");
        table[byte] = static_cast<char16_t>(std::stoi(line.substr(u + 2, 4), nullptr, 16));
    }
    return table;
}

// UTF-16 unit -> byte, for the units outside the page that are not "?".
std::map<char16_t, char> BestFit() {
    std::map<char16_t, char> fit;
    std::ifstream in(test::sourcePath("platform/cp1252_best_fit.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("w2m 0 0 - ", 0) != 0) continue;
        const auto unit = static_cast<char16_t>(std::stoi(line.substr(10, 4), nullptr, 16));
        const std::size_t b = line.find("bytes=[") + 7;
        fit[unit] = static_cast<char>(std::stoi(line.substr(b, 2), nullptr, 16));
    }
    return fit;
}

class AnsiText : public Attached {};

TEST_F(AnsiText, EveryByteOfAResponseBecomesItsCharacter) {
    const std::map<int, char16_t> page = CodePage();
    ASSERT_EQ(page.size(), 256u);
    std::string response;
    std::u16string expected;
    for (const auto& [byte, unit] : page) {
        response.push_back(static_cast<char>(byte));
        expected.push_back(unit);
    }
    resource->QueueReply(response);
    unique_bstr text;
    ASSERT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(std::u16string(test::Units(text.get()), text.length()), expected);
}

TEST_F(AnsiText, EveryCharacterOfTheTextMembersBecomesItsByte) {
    const std::map<int, char16_t> page = CodePage();
    const std::map<char16_t, char> fit = BestFit();
    ASSERT_FALSE(fit.empty());
    std::map<char16_t, char> byteOf;
    for (const auto& [byte, unit] : page) byteOf[unit] = static_cast<char>(byte);
    // Every unit but NUL, which ends the text, and the surrogates, which only
    // convert in pairs.
    std::u16string text;
    std::string expected;
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const auto unit = static_cast<char16_t>(u);
        text.push_back(unit);
        auto inPage = byteOf.find(unit);
        auto fitted = fit.find(unit);
        expected.push_back(inPage != byteOf.end() ? inPage->second
                           : fitted != fit.end()  ? fitted->second
                                                  : '?');
    }
    unique_bstr data = Wide(text);
    resource->ClearCalls();
    ASSERT_EQ(io->WriteString(data.get(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    std::string sent;
    for (const std::string& w : resource->Writes()) sent += w;
    // 63487 bytes, too many to print: the first difference is reported.
    EXPECT_EQ(sent.size(), expected.size());
    std::size_t first = 0;
    while (first < sent.size() && first < expected.size() && sent[first] == expected[first])
        ++first;
    EXPECT_EQ(first, expected.size())
        << "first difference at unit " << std::hex << static_cast<int>(text[first]);

    // The command of a block and the text elements of a list go the same way.
    unique_bstr command = Wide(u"\u0100\u20AC\u4E00");
    ASSERT_EQ(io->WriteIEEEBlock(command.get(), ArrayOf<BYTE>(VT_UI1, {}), VARIANT_FALSE), S_OK);
    unique_variant texts;
    texts.vt = VT_ARRAY | VT_BSTR;
    texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    static_cast<BSTR*>(texts.parray->pvData)[0] = SysAllocString(test::Ole(u"\u00E9\u0141"));
    static_cast<BSTR*>(texts.parray->pvData)[1] = nullptr;
    unique_bstr separator = Wide(u"\u2013");
    ASSERT_EQ(io->WriteList(&texts, NumberType_BSTR, separator.get(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(Pending(), std::string("A\x80? #10") + "\xE9" + fit.at(u'\u0141') + "\x96");
}

}  // namespace
}  // namespace qf::acceptance
