// The examples of the reference pages in docs/, each compiled here as it
// stands on its page and run against the scripted message resource, so that a
// page cannot show code that no longer builds or no longer does what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillform/quillform.h"
#include "tests/support/com_client.h"
#include "tests/support/scripted_resource.h"

namespace {

// ---- docs/README.md ----------------------------------------------------------

qf::com_ptr<FormattedIO> CreateFormattedIO() {
    // The class factory is obtained by calling the library's DllGetClassObject directly, so the
    // class needs no registry entry and no CoCreateInstance. If either step fails, io stays empty
    // and is returned that way, so a caller must test it before use, as SetUp does.
    qf::com_ptr<IClassFactory> factory;
    qf::com_ptr<FormattedIO> io;
    if (SUCCEEDED(DllGetClassObject(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void())))
        factory->CreateInstance(nullptr, IID_FormattedIO, io.put_void());
    return io;
}

// ---- docs/io.md --------------------------------------------------------------

HRESULT AttachAndCheck(FormattedIO* io, MessageResource* resource) {
    HRESULT hr = io->putref_IO(resource);
    if (FAILED(hr)) return hr;
    qf::com_ptr<MessageResource> held;
    hr = io->get_IO(held.put());  // held now has a reference of its own
    // Raw pointers are compared, so a different MessageResource pointer counts as a failure even
    // though get_IO itself succeeded.
    if (SUCCEEDED(hr) && held.get() != resource) return E_FAIL;
    return hr;
}

// ---- docs/big_endian.md ------------------------------------------------------

HRESULT SendLittleEndianShorts(FormattedIO* io) {
    SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, 0, 2);
    SHORT* data = nullptr;
    SafeArrayAccessData(shorts, reinterpret_cast<void**>(&data));
    data[0] = 1;
    data[1] = 2;
    // Access locks the array, and SafeArrayDestroy refuses a locked one. The lock therefore has to
    // be given back before the holder that takes the array over goes out of scope.
    SafeArrayUnaccessData(shorts);
    qf::unique_variant block;
    block.vt = VT_ARRAY | VT_I2;
    block.parray = shorts;  // the holder destroys the array

    // The order is a property of io, not an argument of the write, and nothing here sets it back.
    // Later blocks on the same io are affected too. ReadTrace, on a fresh object, gets the most
    // significant byte first.
    io->put_BigEndian(VARIANT_FALSE);  // least significant byte first
    qf::unique_bstr command(SysAllocString(u"DATA"));
    // Two elements of two bytes make 4 bytes of data, hence "#14": one length digit, then the
    // length 4. The space before "#" comes from WriteIEEEBlock, as the command has none.
    return io->WriteIEEEBlock(command.get(), block, VARIANT_TRUE);  // "DATA #14\x01\0\x02\0\n"
}

// ---- docs/write_string.md ----------------------------------------------------

HRESULT ResetAndQuery(FormattedIO* io) {
    qf::unique_bstr reset(SysAllocString(u"*RST"));
    HRESULT hr = io->WriteString(reset.get(), VARIANT_TRUE);  // sends "*RST\n"
    if (FAILED(hr)) return hr;
    // One message in two pieces: nothing leaves until the second ends it.
    qf::unique_bstr head(SysAllocString(u"MEAS:"));
    qf::unique_bstr tail(SysAllocString(u"VOLT?"));
    hr = io->WriteString(head.get(), VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    return io->WriteString(tail.get(), VARIANT_TRUE);  // sends "MEAS:VOLT?\n"
}

// ---- docs/write_number.md ----------------------------------------------------

HRESULT SetVoltage(FormattedIO* io, double volts) {
    // The trailing space belongs to the command, because WriteNumber puts nothing between the
    // buffered text and the number. Without it the message would be "VOLT2.5\n".
    qf::unique_bstr command(SysAllocString(u"VOLT "));
    HRESULT hr = io->WriteString(command.get(), VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    // A plain VARIANT is enough here: a VT_R8 value owns no memory, so there is nothing for
    // VariantClear to release.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    value.dblVal = volts;
    return io->WriteNumber(value, NumberType_R8, VARIANT_TRUE);  // "VOLT 2.5\n" for 2.5
}

// ---- docs/write_list.md ------------------------------------------------------

HRESULT SendLevels(FormattedIO* io) {
    const double levels[] = {0.5, -1.25, 1e-7};
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (int i = 0; i < 3; ++i) data[i] = levels[i];
    SafeArrayUnaccessData(array);
    qf::unique_variant list;
    // The element type in vt must match the one the array was created with, since vt is what tells
    // a reader of the variant how to take parray.
    list.vt = VT_ARRAY | VT_R8;
    list.parray = array;

    qf::unique_bstr comma(SysAllocString(u","));
    // The numbers are sent with a three-digit exponent, so 1e-7 goes out as "1e-007". The
    // separator stands only between elements, not after the last one.
    return io->WriteList(list.get(), NumberType_R8, comma.get(), VARIANT_TRUE);
    // sends "0.5,-1.25,1e-007\n"
}

// ---- docs/write_ieee_block.md ------------------------------------------------

HRESULT SendCurve(FormattedIO* io) {
    // Elements of one byte have no byte order, so the BigEndian property makes no difference to
    // this block. Three of them give the header "#13".
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    BYTE* data = nullptr;
    SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data));
    data[0] = 'a';
    data[1] = 'b';
    data[2] = 'c';
    SafeArrayUnaccessData(bytes);
    qf::unique_variant block;
    block.vt = VT_ARRAY | VT_UI1;
    block.parray = bytes;

    qf::unique_bstr command(SysAllocString(u"CURV"));
    return io->WriteIEEEBlock(command.get(), block, VARIANT_TRUE);  // sends "CURV #13abc\n"
}

// ---- docs/read_string.md -----------------------------------------------------

HRESULT Identify(FormattedIO* io, qf::unique_bstr& identity) {
    qf::unique_bstr query(SysAllocString(u"*IDN?"));
    HRESULT hr = io->WriteString(query.get(), VARIANT_TRUE);
    // When the query cannot be sent there is no response to wait for, so the function returns with
    // identity untouched.
    if (FAILED(hr)) return hr;
    return io->ReadString(identity.put());  // the whole response, its line feed included
}

// ---- docs/read_number.md -----------------------------------------------------

HRESULT MeasureVoltage(FormattedIO* io, double& volts) {
    qf::unique_bstr query(SysAllocString(u"MEAS:VOLT?"));
    HRESULT hr = io->WriteString(query.get(), VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    qf::unique_variant value;
    hr = io->ReadNumber(NumberType_R8, VARIANT_TRUE, value.get());
    // The type asked of ReadNumber decides which member of the union is valid, so NumberType_R8
    // and dblVal have to change together. On failure volts keeps the caller's value.
    if (SUCCEEDED(hr)) volts = value.dblVal;  // value.vt is VT_R8
    return hr;
}

// ---- docs/read_list.md -------------------------------------------------------

HRESULT ReadReadings(FormattedIO* io, std::vector<double>& readings) {
    qf::unique_bstr query(SysAllocString(u"READ?"));
    HRESULT hr = io->WriteString(query.get(), VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    qf::unique_variant list;
    hr = io->ReadList(NumberType_R8, nullptr, list.get());  // "," and ";" separate
    if (FAILED(hr)) return hr;
    // Starting at -1 makes upper + 1 an element count of 0 if no bound is delivered, which is also
    // the bound of an empty array. For "1.5,-2,3e3" the bound is 2 and three doubles are copied.
    LONG upper = -1;
    SafeArrayGetUBound(list.parray, 1, &upper);  // the lower bound is 0
    double* data = nullptr;
    SafeArrayAccessData(list.parray, reinterpret_cast<void**>(&data));
    // The copy has to be made while the array is still locked, because data is only valid until
    // SafeArrayUnaccessData, and list owns the array itself.
    readings.assign(data, data + upper + 1);
    SafeArrayUnaccessData(list.parray);
    return S_OK;
}

// ---- docs/read_ieee_block.md -------------------------------------------------

HRESULT ReadTrace(FormattedIO* io, std::vector<SHORT>& trace) {
    qf::unique_bstr query(SysAllocString(u"TRACE?"));
    HRESULT hr = io->WriteString(query.get(), VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    qf::unique_variant block;
    // NumberType_I2 makes the array elements two bytes wide, which the SHORT pointer below relies
    // on. The data bytes 00 01 01 00 become the two values 1 and 256.
    hr = io->ReadIEEEBlock(NumberType_I2, VARIANT_TRUE, VARIANT_TRUE, block.get());
    if (FAILED(hr)) return hr;
    LONG upper = -1;
    SafeArrayGetUBound(block.parray, 1, &upper);
    SHORT* data = nullptr;
    SafeArrayAccessData(block.parray, reinterpret_cast<void**>(&data));
    trace.assign(data, data + upper + 1);
    SafeArrayUnaccessData(block.parray);
    return S_OK;
}

// ---- docs/flush_write.md -----------------------------------------------------

HRESULT SendInPieces(FormattedIO* io) {
    qf::unique_bstr part(SysAllocString(u"SYST:BEEP"));
    HRESULT hr = io->WriteString(part.get(), VARIANT_FALSE);  // waits in the write buffer
    if (FAILED(hr)) return hr;
    // Something must be waiting in the buffer at this point: asking for END with nothing pending
    // fails with E_FAIL, as the ErrorObjectOfARefusal test shows. The line feed is added by this
    // call, not by the WriteString before it.
    return io->FlushWrite(VARIANT_TRUE);  // sends "SYST:BEEP\n" as the end of the message
}

// ---- docs/flush_read.md ------------------------------------------------------

HRESULT FirstNumberOnly(FormattedIO* io, double& first) {
    qf::unique_variant value;
    // VARIANT_FALSE leaves the rest of the response unread. From "7,8,9\n" only the 7 is taken,
    // and FlushRead below has the remainder to drop.
    HRESULT hr = io->ReadNumber(NumberType_R8, VARIANT_FALSE, value.get());
    if (FAILED(hr)) return hr;
    // The number is stored before the flush, so first is set even when the returned code reports
    // that FlushRead failed.
    first = value.dblVal;
    return io->FlushRead();  // the rest of the response goes
}

// ---- docs/set_buffer_size.md -------------------------------------------------

HRESULT UseLargeBuffers(FormattedIO* io) {
    // The two flags are combined so that one call sets both buffers to 65536 bytes. The read size
    // is also the count passed to the resource's Read.
    return io->SetBufferSize(QF_BUFFER_READ | QF_BUFFER_WRITE, 64 * 1024);
}

// ---- docs/reserved.md --------------------------------------------------------

bool ReservedAnswerNotImplemented(FormattedIO* io) {
    LONG slot = 0;
    return io->Reserved1(&slot) == E_NOTIMPL && io->Reserved2(0) == E_NOTIMPL;
}

// ---- docs/error_objects.md ---------------------------------------------------

struct ErrorReport {
    // The texts are copies, so a report stays valid after the error object and its BSTRs have been
    // released.
    std::u16string description, source, helpFile;
    DWORD helpContext = 0;
    GUID iid{};
};

// The calling thread's error object after a failed call, if it left one.
bool TakeErrorReport(ErrorReport& report) {
    qf::com_ptr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when the thread has no error object, and SUCCEEDED would accept
    // that, hence the comparison with S_OK. A successful call also clears the thread's error
    // object, so a second call finds none until another failure sets one.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return false;  // none
    qf::unique_bstr text;
    if (SUCCEEDED(info->GetDescription(text.put()))) report.description = text.get();
    if (SUCCEEDED(info->GetSource(text.put()))) report.source = text.get();
    if (SUCCEEDED(info->GetHelpFile(text.put()))) report.helpFile = text.get();
    info->GetHelpContext(&report.helpContext);
    info->GetGUID(&report.iid);
    return true;
}

// ---- docs/number_types.md ----------------------------------------------------

HRESULT SendAsInteger(FormattedIO* io) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    // 2.5 lies midway between 2 and 3, so it shows the rounding rule: the even neighbour is 2,
    // where rounding halves up would give 3.
    value.dblVal = 2.5;
    // Converted to VT_I4 first, with ties to even: sends "2\n".
    return io->WriteNumber(value, NumberType_I4, VARIANT_TRUE);
}

// ---- docs/message_resource.md ------------------------------------------------

// An instrument that answers every message with what it was sent.
class EchoResource final : public qf::MessageResourceBase {
  public:
    // The status is the one left by the latest Take, so it has to be asked for after a read and
    // before the next one. Write does not change it.
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override {
        *status = lastStatus;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* value) override {
        *value = sendEnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL value) override {
        // Kept for the next Write, which uses it to decide whether its bytes end the message.
        sendEnd = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** buffer) override {
        const std::string chunk = Take(count);
        // The array is sized by what was taken, not by count, so its length tells the caller how
        // many bytes arrived. It has no elements when the response is empty.
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(chunk.size()));
        if (!bytes) return E_OUTOFMEMORY;
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        chunk.copy(static_cast<char*>(data), chunk.size());
        SafeArrayUnaccessData(bytes);
        *buffer = bytes;  // the caller destroys it
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* buffer) override {
        const std::string chunk = Take(count);
        const std::u16string wide(chunk.begin(), chunk.end());
        *buffer = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return *buffer ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* written) override {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(*buffer, &data))) return E_INVALIDARG;
        // Pieces collect in message and stay invisible to Read until one arrives with END enabled.
        message.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
        SafeArrayUnaccessData(*buffer);
        *written = count;
        if (sendEnd) {  // END went with these bytes: the message is complete
            // The echo is appended behind anything still unread, and message is emptied so that
            // the next one starts afresh. Take reports END only once response is empty, so two
            // unread echoes would look like a single response.
            response += message;
            message.clear();
        }
        return S_OK;
    }

  private:
    // At most count bytes of the response; the status says whether more follow.
    std::string Take(LONG count) {
        // substr stops at the end of the string, so a short response gives a short chunk. With
        // "CURV #13abc\n" and a count of 4, the reads give "CURV", " #13" and "abc\n".
        std::string chunk = response.substr(0, static_cast<std::size_t>(count));
        response.erase(0, chunk.size());
        // Judged after the erase: in that example the first two reads report
        // QF_STATUS_MAX_COUNT_READ and the third, which empties response, reports QF_STATUS_END.
        lastStatus = response.empty() ? QF_STATUS_END : QF_STATUS_MAX_COUNT_READ;
        return chunk;
    }

    VARIANT_BOOL sendEnd = VARIANT_TRUE;
    LONG lastStatus = QF_STATUS_END;
    std::string message, response;
};

// ---- The checks -------------------------------------------------------------

using qf::test::Narrow;
using qf::test::Op;
using qf::test::ScriptedResource;

// GoogleTest builds a new fixture for each test, so settings such as the byte order and the buffer
// sizes, and the recorded writes, do not carry over from one test to another.
class DocExamples : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use io
        // without checking it again.
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(resource.get()), S_OK);
    }
    qf::com_ptr<FormattedIO> io = CreateFormattedIO();
    qf::com_ptr<ScriptedResource> resource = ScriptedResource::Create();
};

TEST_F(DocExamples, AttachingAndTheByteOrder) {
    EXPECT_EQ(AttachAndCheck(io.get(), resource.get()), S_OK);
    EXPECT_EQ(SendLittleEndianShorts(io.get()), S_OK);
    // The length 13 is given because the data holds zero bytes: built from the bare literal, the
    // string would end after the first \x01.
    EXPECT_EQ(resource->Writes(),
              std::vector<std::string>{std::string("DATA #14\x01\0\x02\0\n", 13)});
}

TEST_F(DocExamples, Writes) {
    EXPECT_EQ(ResetAndQuery(io.get()), S_OK);
    EXPECT_EQ(SetVoltage(io.get(), 2.5), S_OK);
    EXPECT_EQ(SendLevels(io.get()), S_OK);
    EXPECT_EQ(SendCurve(io.get()), S_OK);
    EXPECT_EQ(SendInPieces(io.get()), S_OK);
    EXPECT_EQ(SendAsInteger(io.get()), S_OK);
    // Six calls give seven messages, as ResetAndQuery sends two. "MEAS:VOLT?\n" is a single entry
    // although it was written in two pieces, which shows that the first piece was held back.
    EXPECT_EQ(resource->Writes(), (std::vector<std::string>{"*RST\n", "MEAS:VOLT?\n", "VOLT 2.5\n",
                                                            "0.5,-1.25,1e-007\n", "CURV #13abc\n",
                                                            "SYST:BEEP\n", "2\n"}));
}

TEST_F(DocExamples, Reads) {
    resource->Dialogue({{"*IDN?\n", "Maker,Model,0,1.0\n"},
                        {"MEAS:VOLT?\n", "+2.50000E+00\n"},
                        {"READ?\n", "1.5,-2,3e3\n"},
                        {"TRACE?\n", std::string("#14\x00\x01\x01\x00\n", 9)}});
    qf::unique_bstr identity;
    EXPECT_EQ(Identify(io.get(), identity), S_OK);
    EXPECT_EQ(Narrow(identity.get()), "Maker,Model,0,1.0\n");
    double volts = 0;
    EXPECT_EQ(MeasureVoltage(io.get(), volts), S_OK);
    EXPECT_EQ(volts, 2.5);
    std::vector<double> readings;
    EXPECT_EQ(ReadReadings(io.get(), readings), S_OK);
    EXPECT_EQ(readings, (std::vector<double>{1.5, -2, 3000}));
    std::vector<SHORT> trace;
    EXPECT_EQ(ReadTrace(io.get(), trace), S_OK);
    EXPECT_EQ(trace, (std::vector<SHORT>{1, 256}));

    // Two responses are queued to show where FlushRead stops. If it dropped too little, ReadString
    // would return the remains of "7,8,9\n"; if too much, "next\n" would be gone.
    resource->SetPendingResponse("7,8,9\n");
    resource->SetPendingResponse("next\n");
    double first = 0;
    EXPECT_EQ(FirstNumberOnly(io.get(), first), S_OK);
    EXPECT_EQ(first, 7);
    qf::unique_bstr next;
    EXPECT_EQ(io->ReadString(next.put()), S_OK);
    EXPECT_EQ(Narrow(next.get()), "next\n");
}

TEST_F(DocExamples, BuffersAndReservedMembers) {
    EXPECT_EQ(UseLargeBuffers(io.get()), S_OK);
    resource->SetPendingResponse("x\n");
    qf::unique_bstr text;
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    // The count is the size of the read buffer, not of the response, so even the two bytes of
    // "x\n" are asked for with 65536.
    EXPECT_EQ(resource->CallsOf(Op::Read).front().count, 64 * 1024);
    EXPECT_TRUE(ReservedAnswerNotImplemented(io.get()));
}

TEST_F(DocExamples, ErrorObjectOfARefusal) {
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), E_FAIL);  // nothing pending
    ErrorReport report;
    ASSERT_TRUE(TakeErrorReport(report));
    EXPECT_EQ(report.description, u"An attempt was made to send an END signal on an empty buffer.");
    EXPECT_EQ(report.source, u"Quillform");
    EXPECT_EQ(report.helpContext, 1033u);
    // Only the file name and the slash before it are compared, so the directory may differ from
    // one machine to another.
    EXPECT_TRUE(report.helpFile.ends_with(u"/instrcom.chm"));
    EXPECT_TRUE(IsEqualGUID(report.iid, IID_FormattedIO));
    EXPECT_FALSE(TakeErrorReport(report));  // taken from the thread
}

TEST(DocExampleResource, EchoesEveryTypedWrite) {
    qf::com_ptr<FormattedIO> io = CreateFormattedIO();
    auto echo = qf::com_ptr<EchoResource>::attach(new EchoResource);
    ASSERT_EQ(io->putref_IO(echo.get()), S_OK);
    // The list message "0.5,-1.25,1e-007\n" has 17 characters and cannot fit a buffer of 4, so the
    // echo is right only if the resource joins the pieces and the reader does the same.
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ | QF_BUFFER_WRITE, 4), S_OK);  // many pieces
    EXPECT_EQ(SendLevels(io.get()), S_OK);
    qf::unique_variant list;
    // This takes the first echo out before SendCurve writes the next message, so that the two do
    // not run together in the resource.
    ASSERT_EQ(io->ReadList(NumberType_R8, nullptr, list.get()), S_OK);
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(list.parray, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(std::vector<double>(data, data + 3), (std::vector<double>{0.5, -1.25, 1e-7}));
    SafeArrayUnaccessData(list.parray);
    EXPECT_EQ(SendCurve(io.get()), S_OK);
    qf::unique_bstr text;
    // Read as text, the block comes back whole, with its command and its "#13" header, since
    // ReadString does not interpret them.
    EXPECT_EQ(io->ReadString(text.put()), S_OK);
    EXPECT_EQ(Narrow(text.get()), "CURV #13abc\n");
}

}  // namespace
