// Sessions attached to the formatted I/O object, as a client uses them: the
// component is loaded as a module and made through DllGetClassObject, a
// session is opened on the simulated instrument and the component's members
// talk to it. Each case runs on the in-process instrument ("sim:"), on the
// simulator program served over the raw socket, and on a simulator of its own
// over VXI-11.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/sessions/session_calls.h"
#include "tests/sessions/simulator_process.h"
#include "tests/sessions/vxi11_peer.h"

namespace qf::sessions_test {
namespace {

using acceptance::Bstr;
using acceptance::Narrow;

class ThroughComponent : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::string(GetParam()) == "vxi11") {
            // Its own simulator: the portmapper holds one registration at a time.
            QF_NEED_PORTMAPPER();
            vxi11Simulator =
                std::make_unique<SimulatorProcess>(std::vector<std::string>{"--vxi11"});
            address = vxi11Simulator->vxi11Address();
        } else {
            address = addressOf(GetParam());
        }
        ASSERT_FALSE(address.empty()) << "the simulator did not start";
        Opened o = tryOpen(address, "timeout=3000");
        ASSERT_EQ(o.hr, S_OK) << o.error;
        session = o.session;
        control = sessionControl(session);
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(session.get()), S_OK);
    }
    void TearDown() override { TakeThreadError(); }

    HRESULT writeText(const std::string& text, VARIANT_BOOL end = VARIANT_TRUE) {
        unique_bstr data = Bstr(text);
        return io->WriteString(data.get(), end);
    }
    std::string query(const std::string& text) {
        EXPECT_EQ(writeText(text), S_OK);
        unique_bstr reply;
        EXPECT_EQ(io->ReadString(reply.put()), S_OK) << TakeThreadError().description;
        return Narrow(reply.get());
    }
    // The block the query answers, as doubles of the given element type.
    std::vector<double> readBlock(const std::string& query, NumberType type) {
        EXPECT_EQ(writeText(query), S_OK);
        unique_variant v;
        EXPECT_EQ(io->ReadIEEEBlock(type, VARIANT_TRUE, VARIANT_TRUE, v.get()), S_OK)
            << TakeThreadError().description;
        return values(v);
    }
    static std::vector<double> values(const VARIANT& v) {
        std::vector<double> out;
        if (!(v.vt & VT_ARRAY)) return out;
        LONG upper = -1;
        SafeArrayGetUBound(v.parray, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            unique_variant element;
            element.vt = static_cast<VARTYPE>(v.vt & ~VT_ARRAY);
            SafeArrayGetElement(v.parray, &i, &element.llVal);
            unique_variant r8;
            VariantChangeType(r8.get(), element.get(), 0, VT_R8);
            out.push_back(r8.dblVal);
        }
        return out;
    }

    std::unique_ptr<SimulatorProcess> vxi11Simulator;
    std::string address;
    com_ptr<MessageResource> session;
    com_ptr<SessionControl> control;
    com_ptr<FormattedIO> io = acceptance::Create();
};

TEST_P(ThroughComponent, QueriesANumberAndTheErrorQueue) {
    EXPECT_EQ(query("*IDN?"), "Quillform,Simulated Instrument,SIM0001,1.0\n");
    ASSERT_EQ(writeText("MEAS:VOLT:DC?"), S_OK);
    unique_variant volts;
    ASSERT_EQ(io->ReadNumber(NumberType_R8, VARIANT_TRUE, volts.get()), S_OK);
    EXPECT_EQ(volts.dblVal, 1.23456789);
    EXPECT_EQ(query("NO:SUCH?;:SYST:ERR?"), "-113,\"Undefined header\"\n");
}

TEST_P(ThroughComponent, TheWaveformAsAListAndAsBlocksOfEveryForm) {
    ASSERT_EQ(writeText("WAV:POIN 500;:FORM ASC"), S_OK);
    ASSERT_EQ(writeText("WAV:DATA?"), S_OK);
    unique_variant list;
    ASSERT_EQ(io->ReadList(NumberType_R8, nullptr, list.get()), S_OK);
    const std::vector<double> ascii = values(list);
    ASSERT_EQ(ascii.size(), 500u);
    for (std::size_t i = 0; i < ascii.size(); ++i)
        ASSERT_EQ(ascii[i], std::sin(2 * std::numbers::pi * i / 500)) << i;

    struct Form {
        const char* format;
        NumberType type;
        double scale;
        double tolerance;  // of the element type's rounding
    };
    const Form forms[] = {{"REAL,64", NumberType_R8, 1, 0},
                          {"REAL,32", NumberType_R4, 1, 1e-7},
                          {"INT,16", NumberType_I2, 32767, 0.5 / 32767},
                          {"INT,32", NumberType_I4, 2147483647.0, 1e-9}};
    for (const Form& f : forms) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(f.format) + (swapped ? " SWAP" : " NORM"));
            ASSERT_EQ(writeText(std::string("FORM ") + f.format + ";:FORM:BORD " +
                                (swapped ? "SWAP" : "NORM")),
                      S_OK);
            ASSERT_EQ(io->put_BigEndian(swapped ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
            const std::vector<double> values = readBlock("WAV:DATA?", f.type);
            ASSERT_EQ(values.size(), 500u);
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR(values[i] / f.scale, ascii[i], f.tolerance) << i;
        }
    }
}

TEST_P(ThroughComponent, ABlockWithTerminationCharactersInItsDataGoesUpAndComesBack) {
    // Bytes 0 to 255 three times: line feeds inside the data, and more than
    // one write area, so the block leaves in pieces without END.
    std::vector<BYTE> bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<BYTE>(b));
    unique_variant block = acceptance::ArrayOf<BYTE>(VT_UI1, bytes);
    unique_bstr command = Bstr("DATA ");
    ASSERT_EQ(io->WriteIEEEBlock(command.get(), block, VARIANT_TRUE), S_OK);
    ASSERT_EQ(writeText("DATA?"), S_OK);
    unique_variant back;
    ASSERT_EQ(io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, back.get()), S_OK)
        << TakeThreadError().description;
    std::vector<double> expected(bytes.begin(), bytes.end());
    EXPECT_EQ(values(back), expected);
    EXPECT_EQ(query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_P(ThroughComponent, ASlowReplyTimesOutAndTheNextQueryIsAnsweredAfterIt) {
    ASSERT_EQ(control->put_Timeout(100), S_OK);
    ASSERT_EQ(writeText("DIAG:SLOW? 1000"), S_OK);
    unique_bstr reply;
    EXPECT_EQ(io->ReadString(reply.put()), QF_E_SESSION_TIMEOUT);
    const auto error = TakeThreadError();
    // "sim:" gives no second colon.
    const std::string subject = address.back() == ':' ? address : address + ":";
    EXPECT_EQ(error.description, subject + " timed out after 100 ms waiting for a reply");
    EXPECT_EQ(error.source, "Quillform.Sessions");
    ASSERT_EQ(control->put_Timeout(3000), S_OK);
    // The slow query's reply is interrupted by the next message.
    EXPECT_EQ(query("*IDN?"), "Quillform,Simulated Instrument,SIM0001,1.0\n");
    EXPECT_EQ(query("SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
}

TEST_P(ThroughComponent, ControlClearsReadsTheStatusByteAndTriggers) {
    ASSERT_EQ(writeText("*ESE 36;*SRE 32;BAD"), S_OK);
    SHORT stb = 0;
    ASSERT_EQ(control->ReadStatusByte(&stb), S_OK);
    EXPECT_EQ(stb, 0x04 | 0x20 | 0x40);
    EXPECT_EQ(control->Trigger(), S_OK);
    ASSERT_EQ(writeText("WAV:DATA?"), S_OK);
    ::usleep(100000);  // the reply is on its way
    EXPECT_EQ(control->Clear(), S_OK);
    EXPECT_EQ(query("*CLS;*STB?"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Sessions, ThroughComponent,
                         ::testing::Values("sim:", "quillform-sim", "vxi11"), [](const auto& info) {
                             const std::string param = info.param;
                             return param == "sim:"            ? "InProcess"
                                    : param == "quillform-sim" ? "OverTcp"
                                                               : "OverVxi11";
                         });

}  // namespace
}  // namespace qf::sessions_test
