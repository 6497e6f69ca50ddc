// The character buffer between the formatting streams and the message resource.
//
// Contract:
// - Output collects in writeArea (writeSize bytes, the whole put area). It
//   leaves in one Write when the area is full and another byte arrives, on
//   sendWithoutEnd (END switched off for that one Write) and on sendWithEnd
//   (a line feed appended unless the last byte is one; END as the resource's
//   own setting says). A run written at once leaves in the same pieces; a
//   full piece of it that would only pass through the empty area is sent from
//   the caller's bytes. Text may also be formatted straight into the free part
//   of the area (putRoom, commitPut).
// - Input arrives in chunks of at most readSize bytes, one Read per refill,
//   each followed by LastStatus. The get area always starts at readArea's
//   first byte. When a refill completes the response (status END or
//   termination character), messageEnd marks the end of that chunk, and the
//   reader gets end-of-file exactly once, after the last byte; the next read
//   starts the next response. A Read of no bytes gives end-of-file and changes
//   nothing, so the next read asks again.
// - A put-back in front of the get area moves the chunk up (growing readArea
//   when it is full); a put-back after end-of-file is read again and followed
//   by end-of-file, without a Read. putBack does the same for a run of bytes in
//   one move.
// - discardInput drops what is buffered; an unfinished response is drained from
//   the device with ReadAsString until its status says it ended.
// - The standard streams swallow what a buffer throws, so every failure is
//   also kept as storedError, for the stream's user to raise again.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <vector>

#include "errors/loc_com_error.h"
#include "quillform/holders.h"
#include "quillform/message_resource.h"

namespace qf {

// Takes bytes a reader asked for in bulk, straight from the resource's reply.
class BulkDataSink {
  public:
    virtual void take(const char* bytes, std::size_t count) = 0;

  protected:
    ~BulkDataSink() = default;
};

// The bytes of a run that is written without being at hand as it goes out:
// fill puts the run's bytes [offset, offset + count) at to.
class RunSource {
  public:
    virtual void fill(char* to, std::size_t offset, std::size_t count) const = 0;

  protected:
    ~RunSource() = default;
};

class MessageStreamBuffer : public std::streambuf {
  public:
    MessageStreamBuffer(com_ptr<MessageResource> resource, LONG readSize, LONG writeSize);
    MessageStreamBuffer(const MessageStreamBuffer&) = delete;
    MessageStreamBuffer& operator=(const MessageStreamBuffer&) = delete;
    // Sends pending output without END and drains an unfinished response;
    // failures are dropped.
    ~MessageStreamBuffer() override;

    // Pending output as the end of a message; message 115 when nothing is pending.
    void sendWithEnd();
    // Drops buffered input and drains an unfinished response.
    void discardInput();
    // Pending output with the resource's END switched off; nothing when empty.
    void sendWithoutEnd();
    // Sends pending output without END, then a new write area of n bytes (n > 0).
    void setWriteSize(LONG n);
    LONG writeSize() const noexcept { return writeSize_; }
    // Discards input, then a new read area of n bytes (n > 0).
    void setReadSize(LONG n);
    LONG readSize() const noexcept { return readSize_; }
    // The last failure, or null; the buffer keeps ownership.
    const loc_com_error* storedError() const noexcept { return storedError_.get(); }
    void storeError(const loc_com_error& e);
    void clearStoredError() noexcept { storedError_.reset(); }

    // The bytes go back in front of what is still unread, as if each had been
    // put back, the last first: the next reads take them, then the unread
    // bytes, and the response's end mark stays behind them (a run put back
    // when nothing is unread ends a response of its own). One move of the
    // get area, whatever the length; bad_alloc when it cannot grow, with the
    // get area as it was.
    void putBack(const char* bytes, std::size_t count);

    // The free part of the write area, for formatting text straight into it
    // when at least n bytes are free (null otherwise); commitPut takes the bytes up
    // to end as pending output. No send happens in between.
    char* putRoom(std::size_t n) noexcept {
        return static_cast<std::size_t>(epptr() - pptr()) >= n ? pptr() : nullptr;
    }
    void commitPut(char* end) noexcept { pbump(static_cast<int>(end - pptr())); }
    // The end of the write area.
    char* putEnd() const noexcept { return epptr(); }
    // The next run written (xsputn) takes its bytes from source, not from its
    // argument, in the same pieces; then the buffer forgets source. Null
    // forgets it at once.
    void takeNextRunFrom(const RunSource* source) noexcept { runSource_ = source; }

    // The unread part of the get area, for a reader that takes its bytes in
    // place: takeUnread(n) counts n of them read; returnUnread(n) makes the
    // last n taken unread again (they are still in the area, so nothing
    // moves). Neither refills: the area changes only on the next underflow.
    const char* unreadBegin() const noexcept { return gptr(); }
    const char* unreadEnd() const noexcept { return egptr(); }
    void takeUnread(std::size_t n) noexcept { setg(eback(), gptr() + n, egptr()); }
    void returnUnread(std::size_t n) noexcept { setg(eback(), gptr() - n, egptr()); }

    // For a reader that wants the next `wanted` bytes in bulk. When the get
    // area is used up and no end-of-file is due, this is the refill that the
    // next underflow would make, with the same Read and LastStatus, except
    // that the first bytes of the reply, up to wanted, go to sink straight
    // from the reply; the rest becomes the get area. Returns whether it made
    // that refill (a reply of no bytes included), so that nothing else reads;
    // taken is the count given to sink. Failures as underflow's.
    bool refillInto(std::size_t wanted, BulkDataSink& sink, std::size_t& taken);

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    int sync() override;

  private:
    // How a failure inside a transfer is recorded before it goes on.
    enum class Win32Failure { StoreAsIs, Internal };
    template <class Body, class Cleanup>
    void transfer(Body&& body, Cleanup&& cleanup, Win32Failure win32);

    // Stores e and throws a copy of it.
    [[noreturn]] void raiseStored(const loc_com_error& e);
    // A zeroed area of n bytes (at least one); BufferNotAllocated, stored, when
    // it cannot be had.
    std::vector<char> newArea(LONG n);

    void sendWithoutEndUnguarded();
    // count bytes from data in one Write with END switched off.
    void sendBytesWithoutEnd(const char* data, std::size_t count);
    // Bytes [offset, offset + count) of run in one Write with END switched off.
    void sendRunWithoutEnd(const RunSource& run, std::size_t offset, std::size_t count);
    void sendWithEndUnguarded();
    // Reads the next chunk; its first bytes, up to bypassing, go to sink and
    // not into the get area. Returns the count that went to sink.
    std::size_t refill(std::size_t bypassing = 0, BulkDataSink* sink = nullptr);
    void drain();
    void emptyPutArea() noexcept { setp(writeArea_.data(), writeArea_.data() + writeArea_.size()); }
    void emptyGetArea() noexcept { setg(readArea_.data(), readArea_.data(), readArea_.data()); }
    // A new SAFEARRAY of size bytes: count bytes of run from offset on, then a
    // line feed when size is one more than count.
    unique_safearray bytesAsArray(const RunSource& run, std::size_t offset, std::size_t count,
                                  std::size_t size);

    com_ptr<MessageResource> resource_;
    LONG readSize_;
    LONG writeSize_;
    std::vector<char> readArea_;
    std::vector<char> writeArea_;
    char* messageEnd_ = nullptr;
    std::unique_ptr<loc_com_error> storedError_;
    const RunSource* runSource_ = nullptr;
};

}  // namespace qf
