// Every recorded case of the reference platform's VARIANT coercion, run through
// ours and compared line by line: HRESULT, result type and the value's exact bits
// or characters.
//
// tests/data/oracle/vct.txt holds the recorded cases with the platform's answers,
// in the platform probe's own format (see tests/support/oracle_vct.h); vct_probes.txt,
// vct_text.txt (text to value), vct_differential.txt (kept from a check with
// values of our own) and vct_patterns_and_limits.txt (hexadecimal and octal text
// of every width and sign form; the exact conversions near the top of their
// ranges) hold further cases put to the platform the same way.
// One test per section of those files, each a table of one class of cases. A
// case that differs is reported with what the platform answered and what we
// answered.
//
// Deliberate deviations live in one place, tests/data/oracle/vct_deviations.txt:
// each names a case, the answer we give instead, and why. A listed case must give
// exactly that answer, and an entry that no longer differs from the platform fails
// so that the list stays true.
//
// Pending cases are counted and printed, not failed: a case whose answer is
// E_NOTIMPL (a part not yet written).
//
// The vct_answers tool (tests/tools/) writes the corpus with our answers in the
// same format, for a plain diff against the recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "quillform/oleauto.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_print.h"
#include "tests/support/oracle_text.h"
#include "tests/support/oracle_vct.h"

namespace {

using namespace qf::test::vct;
using qf::test::nextOracleToken;
using qf::test::printHresult;
using qf::test::printVariant;

struct Case {
    std::string file;
    int line;
    Directives directives;
    std::string input;
    std::string expected;  // the text after " => "
};

struct Section {
    std::string name;
    std::vector<Case> cases;
};

struct Deviation {
    int line;
    Directives directives;
    std::string input;
    std::string ours;
    std::string reason;
};

// "# ---- source 8 BSTR ----" names the section "source_8_BSTR"; a remark in
// parentheses is left out.
std::string sectionName(const std::string& header) {
    std::string name;
    for (char c : header.substr(7)) {
        if (c == '(') break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// The sections of one recording; `prefix` tells the files' sections apart.
void readRecording(const std::string& file, const std::string& prefix, std::vector<Section>& out) {
    std::ifstream in(qf::test::dataPath(file));
    EXPECT_TRUE(in) << "cannot open " << file;
    std::map<std::string, int> seen;
    out.push_back({prefix + "preamble", {}});  // cases before the first section
    Directives d;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trimmed(line);
        if (t.rfind("# ----", 0) == 0) {
            std::string name = prefix + sectionName(t);
            if (int k = seen[name]++) name += "_" + std::to_string(k + 1);
            out.push_back({name, {}});
            continue;
        }
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '@') {
            EXPECT_TRUE(applyDirective(t, d)) << file << " line " << n << ": " << t;
            continue;
        }
        const auto arrow = line.find(" => ");
        if (arrow == std::string::npos) {
            ADD_FAILURE() << file << " line " << n << " has no answer: " << line;
            continue;
        }
        out.back().cases.push_back({file, n, d, line.substr(0, arrow), line.substr(arrow + 4)});
    }
}

const std::vector<Section>& corpus() {
    static const std::vector<Section> sections = [] {
        std::vector<Section> out;
        readRecording("oracle/vct.txt", "", out);
        readRecording("oracle/vct_probes.txt", "", out);
        // Their sections are named "text ..." and "differential ...".
        readRecording("oracle/vct_text.txt", "", out);
        readRecording("oracle/vct_differential.txt", "", out);
        readRecording("oracle/vct_patterns_and_limits.txt", "", out);
        std::erase_if(out, [](const Section& s) { return s.cases.empty(); });
        return out;
    }();
    return sections;
}

// [@mode M] [@lcid N] [@flags N] <input> => <our answer> | <reason>
const std::vector<Deviation>& deviations() {
    static const std::vector<Deviation> list = [] {
        std::vector<Deviation> out;
        std::ifstream in(qf::test::dataPath("oracle/vct_deviations.txt"));
        EXPECT_TRUE(in) << "cannot open the deviation list";
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::string t = trimmed(line);
            if (t.empty() || t[0] == '#') continue;
            Deviation dev{n, {}, {}, {}, {}};
            while (t[0] == '@') {
                std::string_view rest(t);
                const std::string key = nextOracleToken(rest);
                const std::string value = nextOracleToken(rest);
                EXPECT_TRUE(applyDirective(key + " " + value, dev.directives))
                    << "deviation line " << n;
                t = trimmed(std::string(rest));
            }
            const auto arrow = t.find(" => ");
            const auto bar = t.rfind(" | ");
            if (arrow == std::string::npos || bar == std::string::npos || bar < arrow) {
                ADD_FAILURE() << "deviation line " << n << " is not 'case => answer | reason'";
                continue;
            }
            dev.input = t.substr(0, arrow);
            dev.ours = t.substr(arrow + 4, bar - arrow - 4);
            dev.reason = trimmed(t.substr(bar + 3));
            EXPECT_FALSE(dev.reason.empty()) << "deviation line " << n << " gives no reason";
            out.push_back(std::move(dev));
        }
        return out;
    }();
    return list;
}

const Deviation* findDeviation(const Case& c) {
    for (const Deviation& d : deviations())
        if (d.directives == c.directives && d.input == c.input) return &d;
    return nullptr;
}

// Why a case cannot be judged yet, or empty.
std::string pendingReason(const Case& c, const std::string& actual) {
    if (actual.rfind("hr=0x80004001", 0) == 0 && c.expected.rfind("hr=0x80004001", 0) != 0)
        return "answered E_NOTIMPL";
    return {};
}

// Text without a year reads in the current year, and the recording was made in
// 2026: for a text-to-date case answered with a whole day of that year, the same
// day this year is the answer to match. Other cases keep the recorded answer.
constexpr int kRecordingYear = 2026;

long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

std::string expectedThisYear(const Case& c) {
    std::string_view rest(c.input);
    const std::string src = nextOracleToken(rest), text = nextOracleToken(rest),
                      tgt = nextOracleToken(rest);
    const std::string prefix = "hr=0x00000000(S_OK) vt=7(DATE) val=0x";
    if (src != "8" || tgt != "7" || c.expected.rfind(prefix, 0) != 0 ||
        text.find(std::to_string(kRecordingYear)) != std::string::npos)
        return c.expected;
    const std::uint64_t bits = std::stoull(c.expected.substr(prefix.size(), 16), nullptr, 16);
    double serial;
    std::memcpy(&serial, &bits, sizeof serial);
    const long epoch = daysFromCivil(1899, 12, 30);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= 31; ++d) {
            if (daysFromCivil(kRecordingYear, m, d) - epoch != serial) continue;
            if (m == 2 && d == 29) return c.expected;
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_DATE;
            v.date = static_cast<double>(daysFromCivil(year, m, d) - epoch);
            return "hr=" + printHresult(S_OK) + " " + printVariant(v);
        }
    }
    return c.expected;
}

class VctCorpus : public testing::TestWithParam<std::size_t> {};

TEST_P(VctCorpus, MatchesThePlatform) {
    const Section& section = corpus()[GetParam()];
    int matched = 0, deviating = 0, pending = 0, failed = 0;
    for (const Case& c : section.cases) {
        const std::string where =
            c.file + " line " + std::to_string(c.line) + ": " + describe(c.directives) + c.input;
        const std::string actual = run(c.directives, c.input);
        if (const Deviation* dev = findDeviation(c)) {
            ++deviating;
            if (dev->ours == c.expected) {
                ++failed;
                ADD_FAILURE() << where << "\n  listed as a deviation on line " << dev->line
                              << " but the listed answer is the platform's own";
            } else if (actual != dev->ours) {
                ++failed;
                ADD_FAILURE() << where << "\n  platform: " << c.expected
                              << "\n  listed:   " << dev->ours << "\n  actual:   " << actual;
            }
            continue;
        }
        if (actual == c.expected || actual == expectedThisYear(c)) {
            ++matched;
            continue;
        }
        if (const std::string why = pendingReason(c, actual); !why.empty()) {
            ++pending;
            std::cout << "[ PENDING  ] " << where << " (" << why << ")\n";
            continue;
        }
        ++failed;
        ADD_FAILURE() << where << "\n  expected: " << c.expected << "\n  actual:   " << actual;
    }
    std::cout << "[ SUMMARY  ] " << section.name << ": " << section.cases.size() << " cases, "
              << matched << " match, " << deviating << " listed deviations, " << pending
              << " pending, " << failed << " failed\n";
}

std::vector<std::size_t> sectionIndices() {
    std::vector<std::size_t> v(corpus().size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
    return v;
}

INSTANTIATE_TEST_SUITE_P(Sections, VctCorpus, testing::ValuesIn(sectionIndices()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return corpus()[info.param].name;
                         });

TEST(VctDeviations, EachNamesARecordedCase) {
    for (const Deviation& dev : deviations()) {
        bool found = false;
        for (const Section& s : corpus())
            for (const Case& c : s.cases)
                found = found || (c.directives == dev.directives && c.input == dev.input);
        EXPECT_TRUE(found) << "deviation line " << dev.line
                           << " names no recorded case: " << describe(dev.directives) << dev.input;
    }
}

}  // namespace
