// Where a response scanner's characters come from.
//
// A source hands out its input in spans of bytes that the scanner reads
// inline; it is called once per span, never per character. The contract:
//   - fetch() returns the next bytes of the input, at least one, or an empty
//     span when the input is exhausted; once empty it stays empty.
//   - A span stays valid until the next fetch() or unread().
//   - Every byte handed out counts as read. When the reader is done, it
//     returns the bytes it did not take from the latest span with unread(n)
//     (the last n bytes of that span); the source then hands them out again
//     to its next reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "transport/message_streams.h"

namespace qf {

class ScanSource {
  public:
    virtual ~ScanSource() = default;
    virtual std::span<const unsigned char> fetch() = 0;
    virtual void unread(std::size_t count) noexcept = 0;
};

// Bytes held in memory, handed out in chunks of at most chunkSize bytes.
class BytesScanSource final : public ScanSource {
  public:
    explicit BytesScanSource(std::string_view bytes, std::size_t chunkSize = SIZE_MAX)
        : bytes_(bytes), chunkSize_(chunkSize == 0 ? 1 : chunkSize) {}

    std::span<const unsigned char> fetch() override {
        std::size_t n = std::min(chunkSize_, bytes_.size() - position_);
        const auto* at = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
        position_ += n;
        last_ = n;
        return {at, n};
    }
    void unread(std::size_t count) noexcept override {
        count = std::min(count, last_);
        position_ -= count;
        last_ -= count;
    }
    // Bytes handed out and not returned.
    std::size_t position() const { return position_; }

  private:
    std::string_view bytes_;
    std::size_t chunkSize_;
    std::size_t position_ = 0;
    std::size_t last_ = 0;  // size of the latest span
};

// The characters of a message input stream, read in place from its buffer's
// get area a refill at a time, with the stream's own bookkeeping of
// single-character extraction:
//   - nothing is read while the stream is not good;
//   - the end of the input sets eofbit and failbit;
//   - a failure of the buffer (an exception from its refill) sets badbit, or
//     passes on when the stream's exception mask has badbit.
// A span is the get area's unread part itself and counts as taken; unread()
// makes its last bytes unread again where they lie, so nothing is copied or
// put back.
class StreamScanSource final : public ScanSource {
  public:
    explicit StreamScanSource(MessageInputStream& stream) : stream_(stream) {}

    std::span<const unsigned char> fetch() override;
    void unread(std::size_t count) noexcept override;

  private:
    MessageInputStream& stream_;
    std::size_t last_ = 0;
};

}  // namespace qf
