// The two formatting streams over their message stream buffers. They keep the
// standard settings (precision aside, which the number writers set) and the
// classic "C" locale, whatever the process's global locale is.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "transport/message_stream_buffer.h"

class MessageInputStream : public std::istream {
  public:
    // Takes ownership of the buffer.
    explicit MessageInputStream(std::unique_ptr<MessageStreamBuffer> buffer);
    ~MessageInputStream() override;

    // The buffer's DiscardInput; a failure sets badbit.
    void Discard() noexcept;
    // The buffer's SetReadSize; a failure sets badbit.
    void Resize(LONG n) noexcept;
    LONG BufferSize() const noexcept { return buffer->ReadSize(); }
    const loc_com_error* StoredError() const noexcept { return buffer->StoredError(); }
    // The buffer's PutBack: the bytes are the next ones read, before the rest
    // of the response.
    void PutBack(const char* bytes, std::size_t count) { buffer->PutBack(bytes, count); }
    // Throws the rest of the response away; unlike std::istream::sync, a failure
    // while draining goes to the caller.
    int sync();

  private:
    std::unique_ptr<MessageStreamBuffer> buffer;
};

class MessageOutputStream : public std::ostream {
  public:
    // Takes ownership of the buffer.
    explicit MessageOutputStream(std::unique_ptr<MessageStreamBuffer> buffer);
    ~MessageOutputStream() override;

    // Ends a message: pending output goes out with a line feed at its end, END
    // as the resource's setting says. A failure goes straight to the caller and
    // leaves the stream state as it was.
    void SendWithEnd();
    // The buffer's SendWithoutEnd; a failure sets badbit.
    void SendWithoutEnd() noexcept;
    // The buffer's SetWriteSize; a failure sets badbit.
    void Resize(LONG n) noexcept;
    LONG BufferSize() const noexcept { return buffer->WriteSize(); }
    const loc_com_error* StoredError() const noexcept { return buffer->StoredError(); }

    // Writes the text that format(out) puts at out, at most Capacity characters,
    // returning its end: straight into the write area when the stream is good and
    // that much room is free, otherwise through write, which sends full areas.
    template <std::size_t Capacity, class Format>
    void WriteFormatted(Format&& format) {
        if (good()) {
            if (char* room = buffer->PutRoom(Capacity)) return buffer->CommitPut(format(room));
        }
        char text[Capacity];
        write(text, format(text) - text);
    }

  private:
    std::unique_ptr<MessageStreamBuffer> buffer;
};

// Raises a copy of the failure that the stream's buffer kept; for a stream that
// failed without one being kept (the copy itself could not be made), the
// internal error rather than nothing.
template <class Stream>
[[noreturn]] void RaiseStoredError(const Stream& stream) {
    if (const loc_com_error* stored = stream.StoredError()) throw loc_com_error(*stored);
    Raise(msg::InternalError);
}
