#include "transport/message_stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "errors/messages.h"
#include "errors/safearray_ops.h"
#include "errors/win32_error.h"
#include "transport/message_resource.h"

namespace {

// ReadAsString's count while draining, whatever readSize is.
constexpr LONG kDrainCount = 1000;

std::size_t AreaSize(LONG n) {
    return static_cast<std::size_t>(std::max<LONG>(n, 1));
}

}  // namespace

MessageStreamBuffer::MessageStreamBuffer(qf::com_ptr<MessageResource> resource, LONG readSize,
                                         LONG writeSize)
    : resource(std::move(resource)),
      readSize(readSize),
      writeSize(writeSize),
      readArea(AreaSize(readSize)),
      writeArea(AreaSize(writeSize)) {
    EmptyPutArea();
    EmptyGetArea();
}

MessageStreamBuffer::~MessageStreamBuffer() {
    try {
        sync();
    } catch (...) {
        // A buffer going away has no one left to report to.
    }
}

// Runs one transfer step. On a failure: clean up, keep a copy of the failure,
// and pass it on. A Win32 HRESULT error is stored as a localised error and goes
// on as it is, unless the step treats it like any other failure; any other
// failure becomes the internal error.
template <class Body, class Cleanup>
void MessageStreamBuffer::Transfer(Body&& body, Cleanup&& cleanup, Win32Failure win32) {
    try {
        body();
    } catch (const loc_com_error& e) {
        cleanup();
        StoreError(e);
        throw;
    } catch (const win32_hresult_error& e) {
        cleanup();
        if (win32 == Win32Failure::StoreAsIs) {
            StoreError(LocalisedError(e, msg::TransportHelpContext));
            throw;
        }
        RaiseStored(LocalisedError(msg::InternalError));
    } catch (...) {
        cleanup();
        RaiseStored(LocalisedError(msg::InternalError));
    }
}

void MessageStreamBuffer::StoreError(const loc_com_error& e) {
    storedError = std::make_unique<loc_com_error>(e);
}

void MessageStreamBuffer::RaiseStored(const loc_com_error& e) {
    StoreError(e);
    throw loc_com_error(*storedError);
}

std::vector<char> MessageStreamBuffer::NewArea(LONG n) {
    try {
        return std::vector<char>(AreaSize(n), 0);
    } catch (const std::exception&) {
        RaiseStored(LocalisedError(msg::BufferNotAllocated));
    }
}

// ---- Writing ----------------------------------------------------------------

SAFEARRAY* MessageStreamBuffer::BytesAsArray(const char* data, std::size_t count,
                                             std::size_t size) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
    qf::unique_safearray bytes(ArrayCreate(VT_UI1, 1, &bound));
    // A new array is not locked by anyone: its data is written in place.
    auto* out = static_cast<char*>(bytes.get()->pvData);
    std::memcpy(out, data, count);
    if (size > count) out[size - 1] = '\n';
    return bytes.release();
}

MessageStreamBuffer::int_type MessageStreamBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Transfer(
        [&] {
            if (pptr() == epptr()) SendWithoutEnd();
        },
        [] {}, Win32Failure::StoreAsIs);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// As the base copies and overflows, with one difference: a full piece that
// would pass through an empty write area on its way is sent from s itself. The
// pieces and their sends are the same; a piece goes out only when more bytes
// follow it.
std::streamsize MessageStreamBuffer::xsputn(const char_type* s, std::streamsize n) {
    const auto piece = static_cast<std::streamsize>(writeArea.size());
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr()) {
            SendWithoutEnd();
        } else if (pptr() == pbase() && n - done > piece) {
            Transfer([&] { SendBytesWithoutEnd(s + done, static_cast<std::size_t>(piece)); },
                     [&] { EmptyPutArea(); }, Win32Failure::StoreAsIs);
            done += piece;
        } else {
            const std::streamsize k = std::min<std::streamsize>(epptr() - pptr(), n - done);
            std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
            pbump(static_cast<int>(k));
            done += k;
        }
    }
    return done;
}

void MessageStreamBuffer::SendWithoutEnd() {
    Transfer([&] { SendWithoutEndUnguarded(); }, [&] { EmptyPutArea(); }, Win32Failure::StoreAsIs);
}

void MessageStreamBuffer::SendWithoutEndUnguarded() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count == 0) return;
    SendBytesWithoutEnd(pbase(), count);
    EmptyPutArea();
}

void MessageStreamBuffer::SendBytesWithoutEnd(const char* data, std::size_t count) {
    VARIANT_BOOL endSetting = VARIANT_FALSE;
    CallResource([&] { return resource->get_SendEndEnabled(&endSetting); });
    const bool switchedOff = endSetting != VARIANT_FALSE;
    if (switchedOff) CallResource([&] { return resource->put_SendEndEnabled(VARIANT_FALSE); });
    // The setting goes back before any failure of the write is passed on.
    std::exception_ptr failure;
    try {
        qf::unique_safearray bytes(BytesAsArray(data, count, count));
        SAFEARRAY* sent = bytes.get();
        LONG written = 0;
        CallResource([&] { return resource->Write(&sent, static_cast<LONG>(count), &written); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (switchedOff) {
        if (failure)
            resource->put_SendEndEnabled(endSetting);
        else
            CallResource([&] { return resource->put_SendEndEnabled(endSetting); });
    }
    if (failure) std::rethrow_exception(failure);
}

void MessageStreamBuffer::SendWithEnd() {
    Transfer([&] { SendWithEndUnguarded(); }, [&] { EmptyPutArea(); }, Win32Failure::StoreAsIs);
}

void MessageStreamBuffer::SendWithEndUnguarded() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count == 0) Raise(msg::EndOnEmptyBuffer);
    const std::size_t size = count + (pbase()[count - 1] == '\n' ? 0 : 1);
    qf::unique_safearray bytes(BytesAsArray(pbase(), count, size));
    SAFEARRAY* sent = bytes.get();
    LONG written = 0;
    CallResource([&] { return resource->Write(&sent, static_cast<LONG>(size), &written); });
    bytes.reset();
    EmptyPutArea();
}

void MessageStreamBuffer::SetWriteSize(LONG n) {
    std::vector<char> area = NewArea(n);
    SendWithoutEnd();
    writeArea.swap(area);
    writeSize = n;
    EmptyPutArea();
}

// ---- Reading ----------------------------------------------------------------

MessageStreamBuffer::int_type MessageStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (messageEnd && messageEnd == gptr()) {
        // The one end-of-file of this response.
        EmptyGetArea();
        messageEnd = nullptr;
        return traits_type::eof();
    }
    int_type result = traits_type::eof();
    Transfer([&] { result = Refill(); }, [&] { EmptyGetArea(); }, Win32Failure::StoreAsIs);
    return result;
}

MessageStreamBuffer::int_type MessageStreamBuffer::Refill() {
    qf::unique_safearray chunk;
    CallResource([&] { return resource->Read(readSize, chunk.put()); });
    LONG status = 0;
    CallResource([&] { return resource->get_LastStatus(&status); });
    // The byte count is taken from the one dimension of bytes a conforming
    // resource returns, wherever its bounds lie; any other shape, and an array
    // without the data its bounds claim, is refused rather than read past its
    // data or in pieces of its elements.
    if (ArrayDimensions(chunk.get()) != 1) throw win32_hresult_error(msg::BadArray, E_INVALIDARG);
    const std::size_t count = ArrayElementCount(chunk.get(), 1);
    if (count == 0) return traits_type::eof();
    {
        const ArrayElementsAccess data(chunk.get(), static_cast<ULONG>(count), 1);
        // Back to readSize after a put-back grew the area; a resource that
        // returns more than it was asked for still fits.
        readArea.resize(std::max(AreaSize(readSize), count));
        std::memcpy(readArea.data(), data.get(), count);
    }
    setg(readArea.data(), readArea.data(), readArea.data() + count);
    messageEnd = ResponseComplete(status) ? egptr() : nullptr;
    return traits_type::to_int_type(*gptr());
}

MessageStreamBuffer::int_type MessageStreamBuffer::pbackfail(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    const char ch = traits_type::to_char_type(c);
    if (gptr() > eback()) {
        if (gptr()[-1] != ch) return traits_type::eof();
        gbump(-1);
        return c;
    }
    // In front of the whole get area: the unread bytes move up by one.
    try {
        PutBack(&ch, 1);
        return c;
    } catch (...) {
        return traits_type::eof();
    }
}

void MessageStreamBuffer::PutBack(const char* bytes, std::size_t count) {
    if (count == 0) return;
    const std::size_t unread = static_cast<std::size_t>(egptr() - gptr());
    const std::size_t read = static_cast<std::size_t>(gptr() - eback());
    // As when the bytes go back one at a time: the end mark moves with the
    // bytes only when it was set, or when nothing at all had been fetched.
    const bool endsResponse = messageEnd != nullptr || egptr() == eback();
    if (readArea.size() < count + unread) readArea.resize(count + unread);
    char* area = readArea.data();
    std::memmove(area + count, area + read, unread);
    std::memcpy(area, bytes, count);
    setg(area, area, area + count + unread);
    messageEnd = endsResponse ? egptr() : nullptr;
}

void MessageStreamBuffer::DiscardInput() {
    Transfer([&] { Drain(); },
             [&] {
                 EmptyGetArea();
                 messageEnd = nullptr;
             },
             Win32Failure::Internal);
}

void MessageStreamBuffer::Drain() {
    const bool unfinished = egptr() != eback() && egptr() != messageEnd;
    if (unfinished) {
        readArea.resize(AreaSize(readSize));
        LONG status = QF_STATUS_MAX_COUNT_READ;
        while (ResponseGoesOn(status)) {
            qf::unique_bstr dropped;
            CallResource([&] { return resource->ReadAsString(kDrainCount, dropped.put()); });
            CallResource([&] { return resource->get_LastStatus(&status); });
        }
    }
    EmptyGetArea();
    messageEnd = nullptr;
}

void MessageStreamBuffer::SetReadSize(LONG n) {
    std::vector<char> area = NewArea(n);
    DiscardInput();
    readSize = n;
    readArea.swap(area);
    EmptyGetArea();
}

int MessageStreamBuffer::sync() {
    SendWithoutEnd();
    DiscardInput();
    return 0;
}
