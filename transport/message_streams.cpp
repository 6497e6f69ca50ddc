#include "transport/message_streams.h"

#include <locale>

namespace qf {

namespace {

// A failure of the buffer shows as badbit only.
template <class Stream, class Operation>
void failureAsBadbit(Stream& stream, Operation&& operation) noexcept {
    try {
        operation();
    } catch (...) {
        try {
            stream.setstate(std::ios_base::badbit);
        } catch (...) {
            // The exception mask is always empty; nothing is thrown here.
        }
    }
}

}  // namespace

MessageInputStream::MessageInputStream(std::unique_ptr<MessageStreamBuffer> buffer)
    : std::istream(nullptr), buffer_(std::move(buffer)) {
    rdbuf(this->buffer_.get());
    imbue(std::locale::classic());
}

MessageInputStream::~MessageInputStream() = default;

void MessageInputStream::discard() noexcept {
    failureAsBadbit(*this, [&] { buffer_->discardInput(); });
}

void MessageInputStream::resize(LONG n) noexcept {
    failureAsBadbit(*this, [&] { buffer_->setReadSize(n); });
}

int MessageInputStream::sync() {
    return buffer_->pubsync();
}

MessageOutputStream::MessageOutputStream(std::unique_ptr<MessageStreamBuffer> buffer)
    : std::ostream(nullptr), buffer_(std::move(buffer)) {
    rdbuf(this->buffer_.get());
    imbue(std::locale::classic());
}

MessageOutputStream::~MessageOutputStream() = default;

void MessageOutputStream::sendWithEnd() {
    buffer_->sendWithEnd();
}

void MessageOutputStream::sendWithoutEnd() noexcept {
    failureAsBadbit(*this, [&] { buffer_->sendWithoutEnd(); });
}

void MessageOutputStream::writeRun(const RunSource& run, std::streamsize n) {
    // write hands the count to the buffer's xsputn, which takes the bytes
    // from run; a write that never gets there must not leave run behind.
    struct Forget {
        MessageStreamBuffer& buffer;
        ~Forget() { buffer.takeNextRunFrom(nullptr); }
    } forget{*buffer_};
    buffer_->takeNextRunFrom(&run);
    static constexpr char fromRun = 0;
    write(&fromRun, n);
}

void MessageOutputStream::resize(LONG n) noexcept {
    failureAsBadbit(*this, [&] { buffer_->setWriteSize(n); });
}

}  // namespace qf
