// Messages with insertions, against the platform's own formatting of the same
// templates and values (tests/data/oracle/format_insert.txt).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "errors/format_insert.h"
#include "errors/resource_string.h"
#include "tests/support/data_path.h"

namespace qf::test {
namespace {

// One recorded line: FLAGS "template" ARG... => ret=N err=E out="text".
struct Recorded {
    std::string line;
    std::string templateText;
    std::vector<std::string> args;  // integers as written; strings with their quotes
    std::string out;
};

// A quoted, backslash-escaped string starting at s[i] == '"'; i ends after it.
std::string Unquote(const std::string& s, std::size_t& i) {
    std::string text;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            text.push_back(s[i]);
            continue;
        }
        const char e = s[++i];
        text.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e);
    }
    ++i;
    return text;
}

std::vector<Recorded> Load() {
    std::vector<Recorded> cases;
    std::ifstream in(qf::test::dataPath("oracle/format_insert.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        Recorded r{line, {}, {}, {}};
        std::size_t i = line.find('"');
        r.templateText = Unquote(line, i);
        const std::size_t arrow = line.find(" => ");
        while (i < arrow) {
            if (line[i] == ' ') {
                ++i;
            } else if (line[i] == '"') {
                r.args.push_back('"' + Unquote(line, i));
            } else {
                const std::size_t end = line.find(' ', i);
                r.args.push_back(line.substr(i, end - i));
                i = end;
            }
        }
        std::size_t out = line.find("out=\"", arrow) + 4;
        r.out = Unquote(line, out);
        cases.push_back(r);
    }
    return cases;
}

// The message of the table whose text is the recorded template.
UINT MessageWithText(const std::string& text) {
    for (UINT id : {123u, 125u, 126u, 127u, 128u})
        if (ResourceString(id).narrow() == text) return id;
    return 0;
}

TEST(FormatInsert, MatchesThePlatformsFormatting) {
    const std::vector<Recorded> cases = Load();
    ASSERT_GE(cases.size(), 8u);
    for (const Recorded& r : cases) {
        SCOPED_TRACE(r.line);
        const UINT id = MessageWithText(r.templateText);
        ASSERT_NE(id, 0u) << "no message of the table has this text";
        std::string formatted;
        if (r.args.empty()) {
            formatted = formatInsert(id);
        } else if (r.args.size() == 1) {
            formatted = formatInsert(id, static_cast<int>(std::stol(r.args[0])));
        } else {
            const std::string text = r.args[1].substr(1);
            formatted = formatInsert(id, static_cast<int>(std::stol(r.args[0])), text.c_str());
        }
        EXPECT_EQ(formatted, r.out);
    }
}

TEST(FormatInsert, NoLineIsLongerThan80) {
    const std::string text = formatInsert(123, 2147483647, std::string(70, 'y').c_str());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u);
}

}  // namespace
}  // namespace qf::test
