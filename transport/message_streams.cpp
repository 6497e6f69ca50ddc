#include "transport/message_streams.h"

#include <locale>

namespace {

// A failure of the buffer shows as badbit only.
template <class Stream, class Operation>
void Forward(Stream& stream, Operation&& operation) noexcept {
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
    : std::istream(nullptr), buffer(std::move(buffer)) {
    rdbuf(this->buffer.get());
    imbue(std::locale::classic());
}

MessageInputStream::~MessageInputStream() = default;

void MessageInputStream::Discard() noexcept {
    Forward(*this, [&] { buffer->DiscardInput(); });
}

void MessageInputStream::Resize(LONG n) noexcept {
    Forward(*this, [&] { buffer->SetReadSize(n); });
}

int MessageInputStream::sync() {
    return buffer->pubsync();
}

MessageOutputStream::MessageOutputStream(std::unique_ptr<MessageStreamBuffer> buffer)
    : std::ostream(nullptr), buffer(std::move(buffer)) {
    rdbuf(this->buffer.get());
    imbue(std::locale::classic());
}

MessageOutputStream::~MessageOutputStream() = default;

void MessageOutputStream::SendWithEnd() {
    buffer->SendWithEnd();
}

void MessageOutputStream::SendWithoutEnd() noexcept {
    Forward(*this, [&] { buffer->SendWithoutEnd(); });
}

void MessageOutputStream::Resize(LONG n) noexcept {
    Forward(*this, [&] { buffer->SetWriteSize(n); });
}
