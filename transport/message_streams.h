// The two formatting streams over their message stream buffers. They keep the
// standard settings (precision aside, which the number writers set) and the
// classic "C" locale, whatever the process's global locale is.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>

#include "transport/message_stream_buffer.h"

namespace qf {

class MessageInputStream : public std::istream {
  public:
    // Takes ownership of the buffer.
    explicit MessageInputStream(std::unique_ptr<MessageStreamBuffer> buffer);
    ~MessageInputStream() override;

    // The buffer's discardInput; a failure sets badbit.
    void discard() noexcept;
    // The buffer's setReadSize; a failure sets badbit.
    void resize(LONG n) noexcept;
    LONG bufferSize() const noexcept { return buffer_->readSize(); }
    const loc_com_error* storedError() const noexcept { return buffer_->storedError(); }
    // The buffer's putBack: the bytes are the next ones read, before the rest
    // of the response.
    void putBack(const char* bytes, std::size_t count) { buffer_->putBack(bytes, count); }
    // The buffer itself, for readers that take its bytes in place.
    MessageStreamBuffer& buffer() noexcept { return *buffer_; }
    // Throws the rest of the response away; unlike std::istream::sync, a failure
    // while draining goes to the caller.
    int sync();

  private:
    std::unique_ptr<MessageStreamBuffer> buffer_;
};

class MessageOutputStream : public std::ostream {
  public:
    // Takes ownership of the buffer.
    explicit MessageOutputStream(std::unique_ptr<MessageStreamBuffer> buffer);
    ~MessageOutputStream() override;

    // Ends a message: pending output goes out with a line feed at its end, END
    // as the resource's setting says. A failure goes straight to the caller and
    // leaves the stream state as it was.
    void sendWithEnd();
    // The buffer's sendWithoutEnd; a failure sets badbit.
    void sendWithoutEnd() noexcept;
    // The buffer's setWriteSize; a failure sets badbit.
    void resize(LONG n) noexcept;
    LONG bufferSize() const noexcept { return buffer_->writeSize(); }
    const loc_com_error* storedError() const noexcept { return buffer_->storedError(); }

    // Writes the text that format(out) puts at out, at most Capacity characters,
    // returning its end: straight into the write area when the stream is good and
    // that much room is free, otherwise through write, which sends full areas.
    template <std::size_t Capacity, class Format>
    void writeFormatted(Format&& format) {
        if (good()) {
            if (char* room = buffer_->putRoom(Capacity)) return buffer_->commitPut(format(room));
        }
        char text[Capacity];
        write(text, format(text) - text);
    }

    // As writeFormatted for each of count texts in turn, format(out, k) putting
    // the k-th at out: a run of texts that find their room in the write area is
    // formatted there one after another and taken at once. Returns false, with
    // the rest not written, as soon as the stream state is not clear after a
    // text went through write.
    template <std::size_t Capacity, class Format>
    bool writeEachFormatted(std::size_t count, Format&& format) {
        for (std::size_t k = 0; k < count;) {
            if (good()) {
                if (char* p = buffer_->putRoom(Capacity)) {
                    // Every text from p on has Capacity characters free.
                    char* const last = buffer_->putEnd() - Capacity;
                    do p = format(p, k++);
                    while (k < count && p <= last);
                    buffer_->commitPut(p);
                    continue;
                }
            }
            char text[Capacity];
            write(text, format(text, k++) - text);
            if (rdstate()) return false;
        }
        return true;
    }

    // Writes the n bytes of run as write writes n bytes (the same pieces and
    // stream states), each byte filled in by run as it goes out.
    void writeRun(const RunSource& run, std::streamsize n);

  private:
    std::unique_ptr<MessageStreamBuffer> buffer_;
};

// Raises a copy of the failure that the stream's buffer kept; for a stream that
// failed without one being kept (the copy itself could not be made), the
// internal error rather than nothing.
template <class Stream>
[[noreturn]] void raiseStoredError(const Stream& stream) {
    if (const loc_com_error* stored = stream.storedError()) throw loc_com_error(*stored);
    raise(msg::internalError);
}

}  // namespace qf
