// The simulated instrument model through its public class: the dialogue of
// each command, SCPI header forms, the error queue and status bits, the data
// formats of the waveform, uploads, and input no instrument should choke on.
#include "quillform/simulated_instrument.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/address_limit.h"

namespace qf::sessions_test {
namespace {

using Clock = SimulatedInstrument::Clock;

// Everything the instrument has ready now.
std::string drain(SimulatedInstrument& sim) {
    std::string all;
    for (std::string_view r; !(r = sim.ready(Clock::now())).empty(); sim.consume(r.size()))
        all += r;
    return all;
}
std::string ask(SimulatedInstrument& sim, const std::string& message) {
    sim.receive(message);
    return drain(sim);
}

struct Exchange {
    std::string sent;
    std::string reply;  // everything ready afterwards
};

void runDialogueWith(const SimulatedInstrumentLimits& limits,
                     const std::vector<Exchange>& dialogue) {
    SimulatedInstrument sim(limits);
    for (const Exchange& e : dialogue) EXPECT_EQ(ask(sim, e.sent), e.reply) << "after " << e.sent;
}
void runDialogue(const std::vector<Exchange>& dialogue) {
    runDialogueWith({}, dialogue);
}

// The data of DIAGnostic:BLOCk? n: the bytes 0, 1, 2, ... counting round.
std::string counting(std::size_t n) {
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i & 0xFF);
    return data;
}

TEST(SimulatedInstrument, CommonCommandsAndTheStatusRegisters) {
    runDialogue({
        {"*IDN?\n", "Quillform,Simulated Instrument,SIM0001,1.0\n"},
        {"*idn?\r\n", "Quillform,Simulated Instrument,SIM0001,1.0\n"},
        {"*OPC?\n", "1\n"},
        {"*ESR?\n", "0\n"},
        {"*OPC;*ESR?;*ESR?\n", "1;0\n"},
        {"*ESE 32;*ESE?\n", "32\n"},
        {"*SRE 36;*SRE?\n", "36\n"},
        {"*STB?\n", "0\n"},
        {"NOPE\n", ""},
        // error queue (4), event summary (32) and, both enabled, service request (64)
        {"*STB?\n", "100\n"},
        {"*IDN?;*STB?\n", "Quillform,Simulated Instrument,SIM0001,1.0;116\n"},
        {"*ESR?\n", "32\n"},
        {"*CLS;*STB?\n", "0\n"},
        {"*TST?\n", "0\n"},
        {"*TRG;*WAI;*RST\n", ""},
        {"\n", ""},
        {"   \n", ""},
    });
}

TEST(SimulatedInstrument, HeadersInShortAndLongFormWithOptionalNodesAndPaths) {
    runDialogue({
        {"MEAS:VOLT:DC?\n", "+1.23456789E+00\n"},
        {"measure:voltage:dc?\n", "+1.23456789E+00\n"},
        {"MEAS:VOLT?\n", "+1.23456789E+00\n"},
        {":Meas:Volt:Dc?\n", "+1.23456789E+00\n"},
        {"MEASU:VOLT?\n", ""},  // neither the short nor the long form
        {"SYST:ERR?\n", "-113,\"Undefined header\"\n"},
        {"WAV:POIN 16;POIN?\n", "16\n"},     // relative to WAV:
        {"WAV:POIN 8;:WAV:POIN?\n", "8\n"},  // from the root again
        {"WAV:POIN 4;*IDN?;POIN?\n", "Quillform,Simulated Instrument,SIM0001,1.0;4\n"},
        {"FORM:DATA REAL,64;BORD SWAP;:FORM?;:FORM:BORD?\n", "REAL,64;SWAP\n"},
        // FORM alone leaves the path at the root, where BORD is no command
        {"FORM ASC;BORD NORM;:SYST:ERR?\n", "-113,\"Undefined header\"\n"},
        {"FORMAT:DATA INTEGER,32;:FORMAT?\n", "INT,32\n"},
        {"FORM REAL;FORM?\n", "REAL,32\n"},
        {"FORM INT;FORM?\n", "INT,16\n"},
        {"FORM ASCII;FORM:BORD NORMAL;FORM?;FORM:BORD?\n", "ASC;NORM\n"},
        {"SYSTEM:ERROR:NEXT?;COUN?;:SYST:VERS?\n", "0,\"No error\";0;1999.0\n"},
        {"WAV:POIN #H10;POIN?\n", "16\n"},
    });
}

struct ErrorCase {
    const char* sent;
    int code;
    const char* text;
};

TEST(SimulatedInstrument, EachFaultGoesToTheErrorQueueWithItsNumber) {
    const ErrorCase cases[] = {
        {"FOO:BAR?", -113, "Undefined header"},
        {"*IDN", -113, "Undefined header"},  // the command form does not exist
        {"WAV:POIN ABC", -104, "Data type error"},
        {"WAV:POIN \"12\"", -104, "Data type error"},
        {"DATA 5", -104, "Data type error"},
        {"DATA \"#9 in a string starts no block\"", -104, "Data type error"},
        {"WAV:POIN", -109, "Missing parameter"},
        {"WAV:POIN 1,", -109, "Missing parameter"},
        {"*IDN? 1", -108, "Parameter not allowed"},
        {"WAV:POIN 0", -222, "Data out of range"},
        {"WAV:POIN 2.5", -222, "Data out of range"},
        {"WAV:POIN 99999999999", -222, "Data out of range"},
        {"FORM REAL,48", -224, "Illegal parameter value"},
        {"FORM:BORD UPSIDE", -224, "Illegal parameter value"},
        {"WAV:POIN 12x", -120, "Numeric data error"},
        {"DATA \"open", -151, "Invalid string data"},
        {"DATA #1", -161, "Invalid block data"},
        {"DATA #2", -161, "Invalid block data"},
        {"WAV,POIN 1", -102, "Syntax error"},
        {"\x01\x02\x03", -101, "Invalid character"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.sent);
        SimulatedInstrument sim;
        EXPECT_EQ(ask(sim, std::string(c.sent) + "\n"), "");
        EXPECT_EQ(ask(sim, "SYST:ERR?\n"), std::to_string(c.code) + ",\"" + c.text + "\"\n");
        EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "0,\"No error\"\n");
    }
}

TEST(SimulatedInstrument, ANewMessageInterruptsAnUnreadReply) {
    SimulatedInstrument sim;
    sim.receive("*IDN?\n");
    sim.receive("*OPC?\n");  // the identity was never read
    EXPECT_EQ(drain(sim), "1\n");
    EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(ask(sim, "*ESR?\n"), "4\n");  // query error
}

TEST(SimulatedInstrument, TheErrorQueueHoldsTwentyAndSaysWhenItOverflowed) {
    SimulatedInstrument sim;
    for (int i = 0; i < 25; ++i) sim.receive("BAD\n");
    EXPECT_EQ(ask(sim, "SYST:ERR:COUN?\n"), "20\n");
    for (int i = 0; i < 19; ++i) EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "-350,\"Queue overflow\"\n");
}

// The expected block of the 4-point sine 0, 1, 0, -1 in one element form.
template <class T>
std::string sineBlock(T one, bool swapped) {
    std::string data;
    for (T v : {T(0), one, T(0), T(-one)}) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof v);
        if (!swapped) std::reverse(bytes, bytes + sizeof v);
        data.append(bytes, sizeof v);
    }
    return "#" + std::to_string(std::to_string(data.size()).size()) + std::to_string(data.size()) +
           data + "\n";
}

TEST(SimulatedInstrument, TheWaveformInEveryFormatAndByteOrder) {
    SimulatedInstrument sim;
    ask(sim, "WAV:POIN 4\n");
    // sin(pi) and sin(2 pi) are not exactly zero as doubles: compare the text forms.
    const std::string ascii = ask(sim, "WAV:DATA?\n");
    EXPECT_EQ(ascii.substr(0, 6), "0,1,1.");
    EXPECT_EQ(ascii.substr(ascii.rfind(',')), ",-1\n");
    struct Form {
        const char* command;
        std::string block;
    };
    const Form forms[] = {
        {"FORM INT,16;:FORM:BORD NORM", sineBlock<std::int16_t>(32767, false)},
        {"FORM INT,16;:FORM:BORD SWAP", sineBlock<std::int16_t>(32767, true)},
        {"FORM INT,32;:FORM:BORD NORM", sineBlock<std::int32_t>(2147483647, false)},
        {"FORM INT,32;:FORM:BORD SWAP", sineBlock<std::int32_t>(2147483647, true)},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.command);
        EXPECT_EQ(ask(sim, std::string(f.command) + ";:WAV:DATA?\n"), f.block);
    }
    ask(sim, "FORM REAL,64;:FORM:BORD NORM\n");
    const std::string real = ask(sim, "WAV:DATA?\n");
    ASSERT_EQ(real.size(), 4 + 32 + 1u);
    EXPECT_EQ(real.substr(0, 4), "#232");
    EXPECT_EQ(real.substr(12, 8), std::string("\x3F\xF0\0\0\0\0\0\0", 8));  // 1.0, big-endian
    ask(sim, "FORM REAL,32;:FORM:BORD SWAP\n");
    EXPECT_EQ(ask(sim, "WAV:DATA?\n").substr(8, 4), std::string("\0\0\x80\x3F", 4));  // 1.0f
}

TEST(SimulatedInstrument, ABlockUploadIsStoredWhateverBytesItHolds) {
    SimulatedInstrument sim;
    const std::string data("a\nb;c,\"d\0\r\n", 11);
    // Sent in pieces that cut the header and the data.
    const std::string message = "DATA #211" + data + "\n";
    for (std::size_t i = 0; i < message.size(); i += 3) sim.receive(message.substr(i, 3));
    EXPECT_EQ(ask(sim, "DATA?\n"), "#211" + data + "\n");
    EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(ask(sim, "DATA #0xy\n;DATA?\n"), "");  // indefinite: to the line end
    EXPECT_EQ(ask(sim, "DATA?\n"), "#12xy\n");
}

TEST(SimulatedInstrument, TheSlowQueryIsReadyOnlyAfterItsDelay) {
    SimulatedInstrument sim;
    const auto before = Clock::now();
    sim.receive("DIAG:SLOW? 200\n");
    EXPECT_EQ(sim.ready(Clock::now()), "");
    EXPECT_GE(sim.nextReady(), before + std::chrono::milliseconds(200));
    EXPECT_EQ(sim.ready(sim.nextReady()), "1\n");
    EXPECT_EQ(ask(sim, "DIAG:BLOC? 300\n").substr(0, 5), "#3300");
}

TEST(SimulatedInstrument, GarbageAndHugeMessagesLeaveTheInstrumentWorking) {
    SimulatedInstrument sim;
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    sim.receive(garbage);
    sim.receive("\n");
    sim.deviceClear();  // any reply the garbage asked for, and any half message, are gone
    drain(sim);
    EXPECT_EQ(ask(sim, "*CLS;*IDN?\n"), "Quillform,Simulated Instrument,SIM0001,1.0\n");
    // A block longer than a message may be is counted through, not stored.
    constexpr std::size_t blockBytes = 200'000'000;
    sim.receive("DATA #9" + std::to_string(blockBytes));
    const std::string chunk(1 << 20, 'x');
    for (std::size_t i = 0; i < blockBytes / chunk.size(); ++i) sim.receive(chunk);
    sim.receive(std::string(blockBytes % chunk.size(), 'y') + "\n");
    EXPECT_EQ(ask(sim, "SYST:ERR?\n"), "-223,\"Too much data\"\n");
    EXPECT_EQ(ask(sim, "*OPC?\n"), "1\n");
}

TEST(SimulatedInstrument, ItsLimitsBoundMessagesPointsBlocksAndTheReplyToOneMessage) {
    SimulatedInstrumentLimits limits;
    limits.messageBytes = 64;
    limits.waveformPoints = 10;
    limits.blockBytes = 1000;
    limits.replyBytes = 2500;
    runDialogueWith(limits, {
        {"WAV:POIN 10;POIN?\n", "10\n"},
        {"WAV:POIN 11\n", ""},
        {"SYST:ERR?\n", "-222,\"Data out of range\"\n"},
        {"DIAG:BLOC? 1001\n", ""},
        {"SYST:ERR?\n", "-222,\"Data out of range\"\n"},
        {"*IDN?;" + std::string(64, ' ') + "\n", ""},
        {"SYST:ERR?\n", "-223,\"Too much data\"\n"},
        {"*ESR?\n", "16\n"},
        // Two blocks of 1000 bytes fit in 2500, a third does not: the reply
        // holds the two and the third is reported.
        {"DIAG:BLOC? 1000;BLOC? 1000;BLOC? 1000;*OPC?\n",
         "#41000" + counting(1000) + ";#41000" + counting(1000) + ";1\n"},
        {"SYST:ERR?\n", "-225,\"Out of memory\"\n"},
        {"*ESR?\n", "16\n"},  // an execution error
        {"SYST:ERR?\n", "0,\"No error\"\n"},
    });
}

// A message of many units runs one unit at a time, and the reply of many
// parts is one text as it grows: what the instrument holds for a message
// stays near the size of the message and of its reply (holding every unit
// parsed first took some hundred bytes per unit).
TEST(SimulatedInstrument, AMessageOfManyUnitsHoldsLittleMoreThanItsText) {
    if (test::kShadowSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs the address space";
    constexpr std::size_t units = 1'000'000;
    std::string commands, queries;
    for (std::size_t i = 0; i < units; ++i) {
        commands += "*WAI;";
        queries += "*TST?;";
    }
    commands += "*OPC?\n";
    queries += "*OPC?\n";
    const int code = test::UnderAddressLimit(64u << 20, [&] {
        SimulatedInstrument sim;
        sim.receive(commands);
        if (drain(sim) != "1\n") return 1;
        sim.receive(queries);
        return drain(sim).size() == 2 * units + 2 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qf::sessions_test
