#include "transport/message_stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "errors/messages.h"
#include "errors/safearray_ops.h"
#include "errors/win32_error.h"
#include "transport/message_resource.h"

namespace qf {

namespace {

// ReadAsString's count while draining, whatever readSize is.
constexpr LONG drainCount = 1000;

std::size_t areaSize(LONG n) {
    return static_cast<std::size_t>(std::max<LONG>(n, 1));
}

// A run of bytes at hand.
class BytesRun final : public RunSource {
  public:
    explicit BytesRun(const char* bytes) : bytes_(bytes) {}
    void fill(char* to, std::size_t offset, std::size_t count) const override {
        std::memcpy(to, bytes_ + offset, count);
    }

  private:
    const char* bytes_;
};

}  // namespace

MessageStreamBuffer::MessageStreamBuffer(com_ptr<MessageResource> resource, LONG readSize,
                                         LONG writeSize)
    : resource_(std::move(resource)),
      readSize_(readSize),
      writeSize_(writeSize),
      readArea_(areaSize(readSize)),
      writeArea_(areaSize(writeSize)) {
    emptyPutArea();
    emptyGetArea();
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
void MessageStreamBuffer::transfer(Body&& body, Cleanup&& cleanup, Win32Failure win32) {
    try {
        body();
    } catch (const loc_com_error& e) {
        cleanup();
        storeError(e);
        throw;
    } catch (const win32_hresult_error& e) {
        cleanup();
        if (win32 == Win32Failure::StoreAsIs) {
            storeError(localisedError(e, msg::transportHelpContext));
            throw;
        }
        raiseStored(localisedError(msg::internalError));
    } catch (...) {
        cleanup();
        raiseStored(localisedError(msg::internalError));
    }
}

void MessageStreamBuffer::storeError(const loc_com_error& e) {
    storedError_ = std::make_unique<loc_com_error>(e);
}

void MessageStreamBuffer::raiseStored(const loc_com_error& e) {
    storeError(e);
    throw loc_com_error(*storedError_);
}

std::vector<char> MessageStreamBuffer::newArea(LONG n) {
    try {
        return std::vector<char>(areaSize(n), 0);
    } catch (const std::exception&) {
        raiseStored(localisedError(msg::bufferNotAllocated));
    }
}

// ---- Writing ----------------------------------------------------------------

unique_safearray MessageStreamBuffer::bytesAsArray(const RunSource& run, std::size_t offset,
                                                   std::size_t count, std::size_t size) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
    unique_safearray bytes = arrayCreate(VT_UI1, 1, &bound);
    // A new array is not locked by anyone: its data is written in place.
    auto* out = static_cast<char*>(bytes.get()->pvData);
    run.fill(out, offset, count);
    if (size > count) out[size - 1] = '\n';
    return bytes;
}

MessageStreamBuffer::int_type MessageStreamBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    transfer(
        [&] {
            if (pptr() == epptr()) sendWithoutEnd();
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
    const BytesRun bytes(s);
    const RunSource& run = runSource_ ? *std::exchange(runSource_, nullptr) : bytes;
    const auto piece = static_cast<std::streamsize>(writeArea_.size());
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr()) {
            sendWithoutEnd();
        } else if (pptr() == pbase() && n - done > piece) {
            transfer(
                [&] {
                    sendRunWithoutEnd(run, static_cast<std::size_t>(done),
                                      static_cast<std::size_t>(piece));
                },
                [&] { emptyPutArea(); }, Win32Failure::StoreAsIs);
            done += piece;
        } else {
            const std::streamsize k = std::min<std::streamsize>(epptr() - pptr(), n - done);
            run.fill(pptr(), static_cast<std::size_t>(done), static_cast<std::size_t>(k));
            pbump(static_cast<int>(k));
            done += k;
        }
    }
    return done;
}

void MessageStreamBuffer::sendWithoutEnd() {
    transfer([&] { sendWithoutEndUnguarded(); }, [&] { emptyPutArea(); }, Win32Failure::StoreAsIs);
}

void MessageStreamBuffer::sendWithoutEndUnguarded() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count == 0) return;
    sendBytesWithoutEnd(pbase(), count);
    emptyPutArea();
}

void MessageStreamBuffer::sendBytesWithoutEnd(const char* data, std::size_t count) {
    sendRunWithoutEnd(BytesRun(data), 0, count);
}

void MessageStreamBuffer::sendRunWithoutEnd(const RunSource& run, std::size_t offset,
                                            std::size_t count) {
    VARIANT_BOOL endSetting = VARIANT_FALSE;
    callResource([&] { return resource_->get_SendEndEnabled(&endSetting); });
    const bool switchedOff = endSetting != VARIANT_FALSE;
    if (switchedOff) callResource([&] { return resource_->put_SendEndEnabled(VARIANT_FALSE); });
    // The setting goes back before any failure of the write is passed on.
    std::exception_ptr failure;
    try {
        unique_safearray bytes = bytesAsArray(run, offset, count, count);
        SAFEARRAY* sent = bytes.get();
        LONG written = 0;
        callResource([&] { return resource_->Write(&sent, static_cast<LONG>(count), &written); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (switchedOff) {
        if (failure)
            resource_->put_SendEndEnabled(endSetting);
        else
            callResource([&] { return resource_->put_SendEndEnabled(endSetting); });
    }
    if (failure) std::rethrow_exception(failure);
}

void MessageStreamBuffer::sendWithEnd() {
    transfer([&] { sendWithEndUnguarded(); }, [&] { emptyPutArea(); }, Win32Failure::StoreAsIs);
}

void MessageStreamBuffer::sendWithEndUnguarded() {
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count == 0) raise(msg::endOnEmptyBuffer);
    const std::size_t size = count + (pbase()[count - 1] == '\n' ? 0 : 1);
    unique_safearray bytes = bytesAsArray(BytesRun(pbase()), 0, count, size);
    SAFEARRAY* sent = bytes.get();
    LONG written = 0;
    callResource([&] { return resource_->Write(&sent, static_cast<LONG>(size), &written); });
    bytes.reset();
    emptyPutArea();
}

void MessageStreamBuffer::setWriteSize(LONG n) {
    std::vector<char> area = newArea(n);
    sendWithoutEnd();
    writeArea_.swap(area);
    writeSize_ = n;
    emptyPutArea();
}

// ---- Reading ----------------------------------------------------------------

MessageStreamBuffer::int_type MessageStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (messageEnd_ && messageEnd_ == gptr()) {
        // The one end-of-file of this response.
        emptyGetArea();
        messageEnd_ = nullptr;
        return traits_type::eof();
    }
    transfer([&] { refill(); }, [&] { emptyGetArea(); }, Win32Failure::StoreAsIs);
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

bool MessageStreamBuffer::refillInto(std::size_t wanted, BulkDataSink& sink, std::size_t& taken) {
    taken = 0;
    if (gptr() < egptr() || (messageEnd_ && messageEnd_ == gptr())) return false;
    transfer([&] { taken = refill(wanted, &sink); }, [&] { emptyGetArea(); },
             Win32Failure::StoreAsIs);
    return true;
}

std::size_t MessageStreamBuffer::refill(std::size_t bypassing, BulkDataSink* sink) {
    unique_safearray chunk;
    callResource([&] { return resource_->Read(readSize_, chunk.put()); });
    LONG status = 0;
    callResource([&] { return resource_->get_LastStatus(&status); });
    // The byte count is taken from the one dimension of bytes a conforming
    // resource returns, wherever its bounds lie; any other shape, and an array
    // without the data its bounds claim, is refused rather than read past its
    // data or in pieces of its elements.
    if (arrayDimensions(chunk.get()) != 1) throw win32_hresult_error(msg::badArray, E_INVALIDARG);
    const std::size_t count = arrayElementCount(chunk.get(), 1);
    if (count == 0) return 0;
    const std::size_t bypassed = sink ? std::min(bypassing, count) : 0;
    {
        const ArrayElementsAccess data(chunk.get(), static_cast<ULONG>(count), 1);
        const auto* const bytes = reinterpret_cast<const char*>(data.get());
        // Back to readSize after a put-back grew the area; a resource that
        // returns more than it was asked for still fits.
        // The last byte that the sink takes stays in front of the get area as
        // one already read: the area still shows that a chunk was read, which
        // drain and putBack go by, and the byte can be put back.
        const std::size_t kept = bypassed > 0 ? 1 : 0;
        const std::size_t areaBytes = count - bypassed + kept;
        readArea_.resize(std::max(areaSize(readSize_), areaBytes));
        if (bypassed) sink->take(bytes, bypassed);
        std::memcpy(readArea_.data(), bytes + bypassed - kept, areaBytes);
        setg(readArea_.data(), readArea_.data() + kept, readArea_.data() + areaBytes);
    }
    messageEnd_ = responseComplete(status) ? egptr() : nullptr;
    return bypassed;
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
        putBack(&ch, 1);
        return c;
    } catch (...) {
        return traits_type::eof();
    }
}

void MessageStreamBuffer::putBack(const char* bytes, std::size_t count) {
    if (count == 0) return;
    const std::size_t unread = static_cast<std::size_t>(egptr() - gptr());
    const std::size_t read = static_cast<std::size_t>(gptr() - eback());
    // As when the bytes go back one at a time: the end mark moves with the
    // bytes only when it was set, or when nothing at all had been fetched.
    const bool endsResponse = messageEnd_ != nullptr || egptr() == eback();
    if (readArea_.size() < count + unread) readArea_.resize(count + unread);
    char* area = readArea_.data();
    std::memmove(area + count, area + read, unread);
    std::memcpy(area, bytes, count);
    setg(area, area, area + count + unread);
    messageEnd_ = endsResponse ? egptr() : nullptr;
}

void MessageStreamBuffer::discardInput() {
    transfer([&] { drain(); },
             [&] {
                 emptyGetArea();
                 messageEnd_ = nullptr;
             },
             Win32Failure::Internal);
}

void MessageStreamBuffer::drain() {
    const bool unfinished = egptr() != eback() && egptr() != messageEnd_;
    if (unfinished) {
        readArea_.resize(areaSize(readSize_));
        LONG status = QF_STATUS_MAX_COUNT_READ;
        while (responseGoesOn(status)) {
            unique_bstr dropped;
            callResource([&] { return resource_->ReadAsString(drainCount, dropped.put()); });
            callResource([&] { return resource_->get_LastStatus(&status); });
        }
    }
    emptyGetArea();
    messageEnd_ = nullptr;
}

void MessageStreamBuffer::setReadSize(LONG n) {
    std::vector<char> area = newArea(n);
    discardInput();
    readSize_ = n;
    readArea_.swap(area);
    emptyGetArea();
}

int MessageStreamBuffer::sync() {
    sendWithoutEnd();
    discardInput();
    return 0;
}

}  // namespace qf
