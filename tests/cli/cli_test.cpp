// The command-line client as a user runs it: each subcommand's text and JSON
// output and exit status against the in-process simulated instrument, the
// bytes it puts on the wire, the simulator on loopback, usage errors, failures
// with every field of the error object, the plots, the shell, and how the
// component is found (registry or the module next to the program).
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/tool_run.h"
#include "tests/sessions/simulator_process.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temporary_registry.h"

namespace qf::cli_test {
namespace {

using Json = nlohmann::json;

// Every run sees a registry of its own, empty unless a test writes one, so
// the user's registration never decides which component is used.
class Cli : public ::testing::Test {
  protected:
    test::TemporaryRegistry registry;

    // Only forms the path; the file itself is created by the test or by the tool. The directory
    // belongs to this test's own registry, so equal names in two tests do not meet.
    std::string tempFile(const std::string& name) const {
        return registry.directory() + "/" + name;
    }
};

// Puts a newline after every line, the last one included, as the tool does, so the result can be
// compared with the whole of standard output.
std::string linesOf(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

// The out text is the complete standard output and is compared for equality, so stray text fails
// the case too.
struct TextCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
};

TEST_F(Cli, EachCommandPrintsItsResultAsText) {
    // The waveform values are samples of sin(2*pi*i/n). Four points give 0, 1,
    // 1.2246467991473532e-16 and -1, where the third is what sin(pi) comes to in a double. Three
    // points give 0, 0.866 and -0.866, which round to 0, 1 and -1 as I4. INT,16 scales the samples
    // by 32767. Settings and query travel in one command, so no case depends on what another one
    // left in the instrument.
    const TextCase cases[] = {
        {"query", {"query", "sim:", "*IDN?"}, "Quillform,Simulated Instrument,SIM0001,1.0\n"},
        {"write prints nothing", {"write", "sim:", "*RST"}, ""},
        {"query-number", {"query-number", "sim:", "MEAS:VOLT:DC?"}, "1.23456789\n"},
        {"query-list of texts",
         {"query-list", "sim:", "*IDN?", "--type", "BSTR"},
         linesOf({"Quillform", "Simulated Instrument", "SIM0001", "1.0"})},
        {"query-list as I4, typed in lower case",
         {"query-list", "sim:", "WAV:POIN 3;WAV:DATA?", "--type", "i4"},
         linesOf({"0", "1", "-1"})},
        {"query-list, one value a line",
         {"query-list", "sim:", "WAV:POIN 4;WAV:DATA?"},
         linesOf({"0", "1", "1.2246467991473532e-16", "-1"})},
        {"query-list as I2",
         {"query-list", "sim:", "WAV:POIN 4;WAV:DATA?", "--type", "I2"},
         linesOf({"0", "1", "0", "-1"})},
        {"query-list split on a separator of the user's",
         {"query-list", "sim:", "*IDN?", "--type", "BSTR", "--separator", ";"},
         linesOf({"Quillform,Simulated Instrument,SIM0001,1.0"})},
        {"query-block of REAL,64",
         {"query-block", "sim:", "WAV:POIN 4;FORM REAL,64;WAV:DATA?", "--type", "R8"},
         linesOf({"0", "1", "1.2246467991473532e-16", "-1"})},
        {"query-block of REAL,32 swapped, R4 in its own shortest form",
         {"query-block", "sim:", "WAV:POIN 4;FORM REAL,32;FORM:BORD SWAP;WAV:DATA?", "--type", "R4",
          "--little-endian"},
         linesOf({"0", "1", "1.2246469e-16", "-1"})},
        {"query-block of INT,16",
         {"query-block", "sim:", "WAV:POIN 4;FORM INT,16;WAV:DATA?", "--type", "I2"},
         linesOf({"0", "32767", "0", "-32767"})},
        {"query-block of bytes by default",
         {"query-block", "sim:", "DATA #13abc;DATA?"},
         linesOf({"97", "98", "99"})},
        {"write-list", {"write-list", "sim:", "SOUR:LIST", "1", "2.5"}, "sent 2 R8 values\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.arguments);
        // The status is checked first and shows standard error when it is wrong, since the cause
        // of a failed run is found there.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// The document is compared after parsing, so it can be laid out here in whatever way reads best.
struct JsonCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* document;
};

TEST_F(Cli, EachCommandPrintsOneJsonDocument) {
    // Two points of the waveform are sin(0) and sin(pi), hence the 0.0 and 1.2246469e-16 of the
    // block case. The value is shorter than in a double because it is the shortest text that gives
    // the same R4.
    const JsonCase cases[] = {
        {"query",
         {"query", "sim:", "*IDN?", "--json"},
         R"({"address":"sim:","command":"*IDN?","response":"Quillform,Simulated Instrument,SIM0001,1.0"})"},
        {"write",
         {"write", "sim:", "*CLS", "--json"},
         R"({"address":"sim:","command":"*CLS","sent":true})"},
        {"query-number",
         {"query-number", "sim:", "MEAS:VOLT:DC?", "--json"},
         R"({"address":"sim:","command":"MEAS:VOLT:DC?","value":1.23456789})"},
        {"two queries in one message: one response",
         {"query", "sim:", "*IDN?;*OPC?", "--json"},
         R"({"address":"sim:","command":"*IDN?;*OPC?","response":"Quillform,Simulated Instrument,SIM0001,1.0;1"})"},
        {"query-list of texts",
         {"query-list", "sim:", "*IDN?", "--type", "BSTR", "--json"},
         R"({"address":"sim:","command":"*IDN?","type":"BSTR","count":4,"values":["Quillform","Simulated Instrument","SIM0001","1.0"]})"},
        {"query-list",
         {"query-list", "sim:", "WAV:POIN 3;WAV:DATA?", "--type", "I4", "--json"},
         R"({"address":"sim:","command":"WAV:POIN 3;WAV:DATA?","type":"I4","count":3,"values":[0,1,-1]})"},
        {"query-block",
         {"query-block", "sim:", "WAV:POIN 2;FORM REAL,32;WAV:DATA?", "--type", "R4", "--json"},
         R"({"address":"sim:","command":"WAV:POIN 2;FORM REAL,32;WAV:DATA?","type":"R4","byteOrder":"big","count":2,"values":[0.0,1.2246469e-16]})"},
        {"write-list",
         {"write-list", "sim:", "SOUR:LIST", "1", "2", "3", "--type", "I2", "--json"},
         R"({"address":"sim:","command":"SOUR:LIST","type":"I2","count":3})"},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // One newline means that the whole document is on a single line, which lets a script read
        // the output line by line.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        // Key order and spacing do not matter between parsed documents, and a 0 equals a 0.0, but
        // a missing or an extra key makes them differ.
        EXPECT_EQ(Json::parse(run.out), Json::parse(c.document));
    }
}

// Arguments that have to be turned down, with the part of the message that tells the user which
// one was wrong.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* err;  // a part of what standard error says
};

TEST_F(Cli, UsageErrorsExitTwo) {
    // Status 2 is for calls the tool cannot accept, as opposed to the 1 of an instrument or
    // session that failed. The cases cover the parser's own checks as well as rules between
    // arguments, such as --plot without a file together with --json.
    const UsageCase cases[] = {
        {"no subcommand", {}, "A subcommand is required"},
        {"unknown subcommand", {"frob", "sim:"}, "subcommand"},
        {"a type on a number query", {"query-number", "sim:", "X?", "--type", "I4"}, "--type"},
        {"no command", {"query", "sim:"}, "command is required"},
        {"unknown type", {"query-number", "sim:", "X?", "--type", "R16"}, "--type"},
        {"a text type for a block", {"query-block", "sim:", "X?", "--type", "BSTR"}, "--type"},
        {"negative timeout", {"query", "sim:", "X?", "--timeout", "-1"}, "--timeout"},
        {"no such file", {"write-block", "sim:", "DATA", "/nonexistent/file.bin"}, "file"},
        {"an address of no known kind", {"query", "bogus:", "*IDN?"}, "Accepted forms"},
        {"a list value that is no number", {"write-list", "sim:", "X", "1", "two"}, "'two'"},
        {"a plot file that is no SVG", {"query-list", "sim:", "X?", "--plot", "x.png"}, ".svg"},
        {"a terminal plot with --json", {"query-list", "sim:", "X?", "--json", "--plot"}, "--plot"},
        {"a block file of part elements",
         {"write-block", "sim:", "DATA", "THREE_BYTES", "--type", "I2"},
         "whole number"},
    };
    const std::string threeBytes = tempFile("three.bin");
    // Three bytes are one and a half elements of I2, so a block file of this size has to be
    // refused for that type. The case holds the word THREE_BYTES in place of the path, which is
    // known only once the registry's directory exists.
    test::TemporaryRegistry::write(threeBytes, "abc");
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the path is put into a copy of the arguments; cases without the
        // placeholder pass through unchanged.
        std::vector<std::string> arguments = c.arguments;
        std::replace(arguments.begin(), arguments.end(), std::string("THREE_BYTES"), threeBytes);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // A script that reads standard output must not take a usage message for a result.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Cli, HelpOfEachSubcommandHasASummaryAndAnExample) {
    // The list is written out by hand, so a new subcommand is checked only after it has been added
    // here.
    for (const char* sub : {"query", "write", "read", "query-number", "query-list", "query-block",
                            "write-list", "write-block", "shell"}) {
        SCOPED_TRACE(sub);
        const ToolRun run = runTool({sub, "--help"});
        EXPECT_EQ(run.status, 0);
        // The space after the name makes sure that the example is for this very subcommand:
        // without it, the example of query-list would also do for query.
        EXPECT_NE(run.out.find("Example: quillform " + std::string(sub) + " "), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("--timeout"), std::string::npos);
    }
}

TEST_F(Cli, AnInstrumentFailureExitsOneWithEveryFieldOfTheErrorObject) {
    // The identity is no number: the component's own error object.
    const ToolRun text = runTool({"query-number", "sim:", "*IDN?"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    // One line of cause with every field, then the hint.
    const std::string cause =
        "quillform: Couldn't interpret I/O data as single number. (HRESULT 0x80040041 QF_E_PARSE; "
        "source "
        "\"Quillform\"; help file \"";
    // The help file's directory depends on where the component lies, so the line is matched from
    // both ends and the path between them is left open.
    EXPECT_TRUE(text.err.starts_with(cause)) << text.err;
    // The first newline separates the cause from the hint; the checks below look at each side on
    // its own.
    const std::size_t lineEnd = text.err.find('\n');
    EXPECT_TRUE(text.err.substr(0, lineEnd).ends_with("instrcom.chm\"; help context 1049)"));
    EXPECT_TRUE(text.err.substr(lineEnd + 1).starts_with("hint: "));
    // Exactly two newlines: the cause and the hint take one line each, and nothing follows them.
    EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 2);

    const ToolRun json = runTool({"query-number", "sim:", "*IDN?", "--json"});
    EXPECT_EQ(json.status, 1);
    // With --json the error is a document as well, and it still goes to standard error, so
    // standard output holds nothing but results.
    const Json e = Json::parse(json.err);
    EXPECT_EQ(e["error"]["hresult"], "0x80040041");
    EXPECT_EQ(e["error"]["name"], "QF_E_PARSE");
    EXPECT_EQ(e["error"]["description"], "Couldn't interpret I/O data as single number.");
    EXPECT_EQ(e["error"]["source"], "Quillform");
    EXPECT_TRUE(e["error"]["helpFile"].get<std::string>().ends_with("instrcom.chm"));
    // The help context is a number in the document, while the HRESULT is a string in hexadecimal.
    EXPECT_EQ(e["error"]["helpContext"], 1049);
    EXPECT_TRUE(e["hint"].is_string());
}

TEST_F(Cli, SessionFailuresExitOneAndNameTheirCause) {
    // The port is picked at run time and nothing here listens on it, so the connection should be
    // refused at once and not run into a timeout.
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(test::freePort());
    // The first two cases reach the same timeout in different ways: a read with no query before
    // it, and a reply asked to take 2000 against a limit of 100. The short limits also keep the
    // test quick.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* hresult;
        const char* hresultName;
    } cases[] = {
        {"nothing to read",
         {"read", "sim:", "--timeout", "100", "--json"},
         "0xBFFF0015",
         "QF_E_SESSION_TIMEOUT"},
        {"a slow reply",
         {"query", "sim:", "DIAG:SLOW? 2000", "--timeout", "100", "--json"},
         "0xBFFF0015",
         "QF_E_SESSION_TIMEOUT"},
        {"connection refused",
         {"query", refused, "*IDN?", "--json"},
         "0xBFFF0011",
         "QF_E_SESSION_NOT_FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 1);
        const Json e = Json::parse(run.err);
        EXPECT_EQ(e["error"]["hresult"], c.hresult);
        EXPECT_EQ(e["error"]["name"], c.hresultName);
        // The wording of the description is left open here; it only has to be there.
        EXPECT_FALSE(e["error"]["description"].get<std::string>().empty());
        // The source tells a failure of the session from one of the component, which reported
        // plain "Quillform" in the test before.
        EXPECT_EQ(e["error"]["source"], "Quillform.Sessions");
        EXPECT_TRUE(e["hint"].is_string());
    }
}

// What the list and block writers put on the wire, seen by a peer of our own.
TEST_F(Cli, WritesPutTheListAndTheBlockOnTheWire) {
    const std::string block = tempFile("block.bin");
    {
        // The inner block closes the stream, so the bytes are in the file before the tool opens
        // it. They are the two words in this machine's byte order, expected below as 01 00 FE FF.
        std::ofstream f(block, std::ios::binary);
        const std::int16_t words[] = {1, -2};
        f.write(reinterpret_cast<const char*>(words), sizeof words);
    }
    // ADDRESS stands for the peer's address, known only when it listens. The block texts have zero
    // bytes in them, so their length is given: 8 for "DATA #14", 4 of data and 1 newline make 13.
    // As bytes the file goes out as it is; as big-endian I2 each pair is swapped; with
    // --little-endian the pairs stay as they are in the file.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string wire;
    } cases[] = {
        {"a list of R8",
         {"write-list", "ADDRESS", "SOUR:LIST", "1", "2.5", "-3e-7"},
         "SOUR:LIST 1,2.5,-3e-007\n"},
        {"a list of I2 with its own separator",
         {"write-list", "ADDRESS", "X", "1", "2", "--type", "I2", "--separator", ";"},
         "X 1;2\n"},
        {"a list of texts",
         {"write-list", "ADDRESS", "NAME", "a", "b c", "--type", "BSTR"},
         "NAME a,b c\n"},
        {"a list of Any: numbers as numbers, the rest as texts",
         {"write-list", "ADDRESS", "MIX", "0.5", "abc", "--type", "Any"},
         "MIX 0.5,abc\n"},
        {"a block of bytes",
         {"write-block", "ADDRESS", "DATA", block},
         std::string("DATA #14\x01\x00\xfe\xff\n", 13)},
        {"a block of I2, big-endian",
         {"write-block", "ADDRESS", "DATA", block, "--type", "I2"},
         std::string("DATA #14\x00\x01\xff\xfe\n", 13)},
        {"a block of I2, little-endian",
         {"write-block", "ADDRESS", "DATA", block, "--type", "I2", "--little-endian"},
         std::string("DATA #14\x01\x00\xfe\xff\n", 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer's function refers to this string and the mutex, so both are declared outside
        // the block in which the peer lives.
        std::string received;
        std::mutex m;
        {
            test::LoopbackPeer peer([&](int fd) {
                // The newline can mark the end of the message because none of the blocks above has
                // a byte of that value in its data. The wait is bounded, so a tool that sends
                // nothing fails the case and does not hang it.
                std::string bytes = test::receiveUntil(fd, "\n", 5000);
                // The lock is taken after the bytes have arrived, so it is held for the hand-over
                // only and not during the wait.
                const std::lock_guard lock(m);
                received = std::move(bytes);
            });
            std::vector<std::string> arguments = c.arguments;
            // In every case the address is the second argument, right after the subcommand.
            arguments[1] = peer.address();
            const ToolRun run = runTool(arguments);
            EXPECT_EQ(run.status, 0) << run.err;
        }
        const std::lock_guard lock(m);
        EXPECT_EQ(received, c.wire);
    }
}

TEST_F(Cli, TalksToTheSimulatorOnLoopback) {
    const std::string address = sessions_test::addressOf("quillform-sim");
    // Without an address the runs below could only fail with misleading errors, so the test stops
    // here.
    ASSERT_FALSE(address.empty());
    const ToolRun idn = runTool({"query", address, "*IDN?"});
    EXPECT_EQ(idn.status, 0) << idn.err;
    EXPECT_EQ(idn.out, "Quillform,Simulated Instrument,SIM0001,1.0\n");

    const ToolRun block = runTool({"query-block", address, "WAV:POIN 5;FORM REAL,64;WAV:DATA?",
                                   "--type", "R8", "--json", "--timeout", "5000"});
    EXPECT_EQ(block.status, 0) << block.err;
    const Json d = Json::parse(block.out);
    EXPECT_EQ(d["address"], address);
    EXPECT_EQ(d["count"], 5);
    // The second of five points is sin(72 degrees). It is compared exactly: the double has to come
    // through the binary block and the JSON text without losing a bit.
    EXPECT_EQ(d["values"][1], 0.9510565162951535);

    // A large block with standard error not a terminal: no progress bar.
    const ToolRun large = runTool(
        {"query-block", address, "DIAG:BLOC? 3000000", "--out", tempFile("large.bin"), "--json"});
    EXPECT_EQ(large.status, 0) << large.err;
    EXPECT_EQ(large.err, "");
    // With --out the data goes to the file, and the document gives its size in bytes.
    EXPECT_EQ(Json::parse(large.out)["bytes"], 3000000);
}

TEST_F(Cli, ALongBlockShowsProgressOnlyWhenStandardErrorIsATerminal) {
    const std::string file = tempFile("block.bin");
    const ToolRun watched =
        runToolWithTerminalErr({"query-block", "sim:", "DIAG:BLOC? 4000000", "--out", file});
    EXPECT_EQ(watched.status, 0) << watched.err;
    EXPECT_NE(watched.err.find("reading block ["), std::string::npos) << watched.err;
    // The sizes count a million bytes to the megabyte: 4000000 bytes are shown as 4.0.
    EXPECT_NE(watched.err.find("100% 4.0/4.0 MB"), std::string::npos) << watched.err;
    EXPECT_TRUE(watched.err.ends_with("\r\033[K")) << watched.err;  // the bar's line is cleared

    const ToolRun small =
        runToolWithTerminalErr({"query-block", "sim:", "DIAG:BLOC? 1000", "--out", file});
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.err, "");  // too short to be worth a bar

    // The same long block as in the first run, so the missing bar is due to standard error being
    // no terminal and not to the size.
    const ToolRun piped = runTool({"query-block", "sim:", "DIAG:BLOC? 4000000", "--out", file});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

// The number of points of the SVG's polyline.
std::size_t polylinePoints(const std::string& svg) {
    // When there is no polyline, the second search starts at npos and finds nothing either, so one
    // check after both is enough.
    const std::size_t polyline = svg.find("<polyline");
    const std::size_t begin = svg.find(" points=\"", polyline);
    if (polyline == std::string::npos || begin == std::string::npos) return 0;
    // 9 is the length of the text searched for, from its leading space to its opening quote, so
    // first is the attribute's first character.
    const std::size_t first = begin + 9, end = svg.find('"', first);
    const std::string points = svg.substr(first, end - first);
    // Points are separated by single spaces, so there is one more point than spaces: "0,0 1,1" has
    // one space and two points. An empty attribute has no spaces and would count as one point,
    // hence its own case.
    return points.empty()
               ? 0
               : static_cast<std::size_t>(std::count(points.begin(), points.end(), ' ')) + 1;
}

TEST_F(Cli, PlotsAnSvgWithAxesLabelsAndTheTrace) {
    // The two numbers of points differ, so that a count which did not come from the data could not
    // fit both.
    for (const auto& [sub, query, points] :
         {std::tuple{"query-list", "WAV:POIN 37;WAV:DATA?", 37u},
          std::tuple{"query-block", "WAV:POIN 250;FORM REAL,64;WAV:DATA?", 250u}}) {
        SCOPED_TRACE(sub);
        const std::string file = tempFile(std::string(sub) + ".svg");
        std::vector<std::string> arguments = {sub, "sim:", query, "--plot", file, "--json"};
        // A block is read as bytes by default, so eight bytes per point would be plotted as eight
        // samples; the type has to match the REAL,64 of the query.
        if (std::string_view(sub) == "query-block")
            arguments.insert(arguments.end(), {"--type", "R8"});
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Json::parse(run.out)["count"], points);  // the usual output still comes

        const std::string svg = test::TemporaryRegistry::read(file);
        // Needs xmllint on the path. It checks only that the file is well-formed XML; the checks
        // below look at what it contains.
        EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << svg;
        EXPECT_EQ(polylinePoints(svg), points);
        // The samples themselves may stop short of the ends: with 37 points the largest is about
        // 0.9991. The labels -1 and 1 are therefore the ticks of an axis and not values of the
        // trace.
        for (const char* part :
             {"class=\"x-axis\"", "class=\"y-axis\"", "class=\"x-ticks\"", "class=\"y-ticks\"",
              ">sample</text>", ">value</text>", ">-1</text>", ">1</text>"})
            EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
}

TEST_F(Cli, PlotsATraceInTheTerminal) {
    // With 64 points, samples 16 and 48 fall on the peak and the trough of the sine, so the value
    // range is exactly -1 to 1 and both the top and the bottom row get a mark.
    const ToolRun run = runTool({"query-list", "sim:", "WAV:POIN 64;WAV:DATA?", "--plot"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> rows;
    std::istringstream text(run.out);
    // getline drops the newline and gives no extra row after the last one, so the count below is
    // that of the lines printed.
    for (std::string line; std::getline(text, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1 + 20 + 3u) << run.out;      // title, grid, axis, ticks, label
    EXPECT_NE(rows[1].find(" 1 |"), std::string::npos);  // the top is the largest value
    EXPECT_NE(rows[20].find("-1 |"), std::string::npos);
    EXPECT_NE(rows[1].find('*'), std::string::npos);    // the peak...
    EXPECT_NE(rows[20].find('*'), std::string::npos);   // ...and the trough are drawn
    EXPECT_NE(rows[22].find("63"), std::string::npos);  // the last sample's index
}

TEST_F(Cli, ShellRunsEachLineAndGoesOnAfterAFailure) {
    // The empty line prints nothing. "DATA #13abc" is a write and prints nothing either, but the
    // two later reads of DATA show that all lines share one session. The :read finds no answer and
    // times out, :nonsense is unknown, and the 1 from *OPC? shows that the shell went on after
    // both. The last *IDN? stands after :quit and must leave no output.
    const ToolRun run = runTool({"shell", "sim:", "--timeout", "200"},
                                linesOf({"*IDN?", "", "DATA #13abc", "DATA?", ":number MEAS:VOLT?",
                                         ":list I4 WAV:POIN 3;WAV:DATA?", ":block UI1 DATA?",
                                         ":read", ":nonsense", "*OPC?", ":quit", "*IDN?"}));
    EXPECT_EQ(run.status, 1);  // a line failed
    EXPECT_EQ(run.out, linesOf({"Quillform,Simulated Instrument,SIM0001,1.0", "#13abc",
                                "1.23456789", "0", "1", "-1", "97", "98", "99", "1"}));
    EXPECT_NE(run.err.find("QF_E_SESSION_TIMEOUT"), std::string::npos) << run.err;  // :read
    EXPECT_NE(run.err.find(":nonsense"), std::string::npos);

    // Here the input simply ends, with no :quit, and that counts as a normal end with status 0.
    const ToolRun clean = runTool({"shell", "sim:", "--json"}, linesOf({"*IDN?"}));
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(Json::parse(clean.out)["response"], "Quillform,Simulated Instrument,SIM0001,1.0");
}

// {DB8CBF1D-...}: the class the registry maps the ProgID to.
std::string registryOf(const std::string& module) {
    // The class id is used in two places that have to agree: the ProgID's key gives it as its
    // value, and the key named after it gives the module.
    const std::string clsid = "{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}";
    // In this format '@' is a key's default value, and a backslash within a value has to be
    // doubled. The module's path is put in as it stands, so it must have none; the paths used here
    // are written with forward slashes.
    return "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CLASSES_ROOT\\Instr.Quillform\\CLSID]\n@=\"" +
           clsid +
           "\"\n\n"
           "[HKEY_CLASSES_ROOT\\CLSID\\" +
           clsid + "\\InprocServer32]\n@=\"" + module + "\"\n\"ThreadingModel\"=\"Both\"\n";
}

TEST_F(Cli, TheRegistryDecidesWhenItHasTheProgId) {
    // The registration is written before the tool starts, so the run finds it in place. It names
    // the module this build made, so a plain query has to work through it.
    test::TemporaryRegistry::write(registry.userFile(), registryOf(QF_MODULE_PATH));
    const ToolRun registered = runTool({"query", "sim:", "*IDN?"});
    EXPECT_EQ(registered.status, 0) << registered.err;

    // A registration that leads nowhere is reported, not passed over.
    test::TemporaryRegistry::write(registry.userFile(), registryOf(tempFile("gone/Quillform.so")));
    // The path leads to a file that does not exist. Had the tool quietly turned to the module next
    // to the program, the query would have worked and the status would be 0.
    const ToolRun broken = runTool({"query", "sim:", "*IDN?", "--json"});
    EXPECT_EQ(broken.status, 1);
    const Json e = Json::parse(broken.err);
    // The failure is named by its HRESULT like one from an instrument, so a script can handle both
    // in the same way.
    EXPECT_EQ(e["error"]["name"], "CO_E_DLLNOTFOUND");
    EXPECT_EQ(e["error"]["description"],
              "the component registered as Instr.Quillform cannot be created");
    // The hint has to name the program that can repair the registration, as the error alone does
    // not tell the user what to do.
    EXPECT_TRUE(e["hint"].get<std::string>().find("quillform-regsvr") != std::string::npos);
}

}  // namespace
}  // namespace qf::cli_test
