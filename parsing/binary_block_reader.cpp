// BinaryBlockReader: ReadIEEEBlock takes one definite-length block from the
// response (output/block_bytes.h draws the format):
//
//   junk # 3 012 <12 data bytes> rest
//          | |   |
//          | |   count: leading blanks and a "+" allowed, what follows the
//          | |   digits ignored («012», « 12», «+12», «12a» all announce 12)
//          | number of length characters, "1" to "9"
//          the first "#" of the response
//
// The header is taken character by character straight from the stream's
// buffer; the data in runs of whatever the buffer holds, each run copied once,
// into the result array, and once the buffer is used up, straight from the
// resource's replies (the same Read calls). The declared count decides where the block ends: the
// end of a response (END, a termination character) inside the data ends
// nothing, the buffer reads on from the resource. Memory grows with the data
// received: a block of up to upFrontBytes is read into an array made for its
// declared count at once; a larger one, or one the machine will not reserve at
// once, starts small and doubles as the data arrives.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <streambuf>
#include <string_view>

#include "errors/loc_com_error.h"
#include "errors/messages.h"
#include "errors/safearray_ops.h"
#include "output/block_bytes.h"
#include "parsing/binary_block_reader.h"
#include "transport/message_streams.h"

namespace qf {

namespace {

using traits = std::char_traits<char>;

// White space as a "C" locale stream skips it.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The byte count that the length characters announce, read as a "C" locale
// stream reads an unsigned number, or nothing: no digits, or a minus sign
// (which would wrap to a huge count).
std::optional<std::uint32_t> blockLength(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size() && isCSpace(text[k])) ++k;
    if (k < text.size() && text[k] == '-') return std::nullopt;
    if (k < text.size() && text[k] == '+') ++k;
    const std::size_t digitsFrom = k;
    std::uint64_t count = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        count = count * 10 + static_cast<unsigned>(text[k] - '0');
        if (count > UINT32_MAX) return std::nullopt;
    }
    if (k == digitsFrom) return std::nullopt;
    return static_cast<std::uint32_t>(count);
}

// "#", the digit count, the length characters: taken straight from the
// buffer. A failing refill here passes on unchanged.
std::size_t readHeader(std::streambuf& in) {
    for (;;) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) raise(msg::noBlockFound);
        if (c == '#') break;
    }
    // A digit count other than 1 to 9 (the end of the response included) makes
    // no header.
    const traits::int_type digits = in.sbumpc();
    if (digits < '1' || digits > '9') raise(msg::blockNotParsed);
    char text[9];
    const int n = digits - '0';
    for (int i = 0; i < n; ++i) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) raise(msg::blockTooShort);
        text[i] = traits::to_char_type(c);
    }
    const std::optional<std::uint32_t> count = blockLength({text, static_cast<std::size_t>(n)});
    if (!count) raise(msg::blockNotParsed);
    return *count;
}

// The largest block whose array is made for its declared count before any
// data: the array's memory is then held (the platform writes its zeros) however
// little data follows, so a header alone may claim no more than this. 256 MiB
// leaves real blocks (a deep trace memory, a 100 MB transfer) read into one
// array with no copy on growth, and stays within a 32-bit process's reach.
constexpr std::size_t upFrontBytes = std::size_t{1} << 28;
// The first array of a larger block, or of one whose array cannot be made at
// once (1 MiB of data); each growth doubles it.
constexpr std::size_t fallbackBytes = 1u << 20;

// Where the data goes: into the array (elements of elementSize bytes, swapped
// when swapped is set), or nowhere when there is none. Bytes arrive in runs of
// any length; an element split between two runs waits in partial_. An array
// reserved for fewer elements than the block declares grows as they arrive.
class BlockData final : public BulkDataSink {
  public:
    // array reserves reserved of the declared elements; it may be null.
    BlockData(SAFEARRAY* array, std::size_t declared, std::size_t reserved,
              std::size_t elementSize, bool swapped)
        : array_(array),
          declared_(declared),
          elementSize_(elementSize),
          swapped_(swapped && array) {
        if (array_) access(reserved);
    }

    // Bytes that can be taken before the array must grow; no limit without
    // an array.
    std::size_t room() const noexcept { return array_ ? capacity_ - taken_ : SIZE_MAX; }
    // Doubles the array, up to the declared count (message 2004 when it
    // cannot).
    void grow() {
        const std::size_t reserved = capacity_ / elementSize_;
        SAFEARRAYBOUND bound{static_cast<ULONG>(std::min(declared_, 2 * reserved)), 0};
        const std::size_t done = static_cast<std::size_t>(out_ - base_);
        access_.reset();
        arrayRedim(array_, &bound);
        access(bound.cElements);
        out_ = base_ + done;
    }

    void take(const char* bytes, std::size_t count) override {
        if (!array_) return;
        taken_ += count;
        const auto* in = reinterpret_cast<const std::byte*>(bytes);
        if (!swapped_) {
            std::memcpy(out_, in, count);
            out_ += count;
            return;
        }
        if (held_ > 0) {
            const std::size_t k = std::min(elementSize_ - held_, count);
            std::memcpy(partial_ + held_, in, k);
            held_ += k;
            in += k;
            count -= k;
            if (held_ < elementSize_) return;
            copyBlockElements(out_, partial_, 1, elementSize_, true);
            out_ += elementSize_;
            held_ = 0;
        }
        const std::size_t whole = count / elementSize_;
        copyBlockElements(out_, in, whole, elementSize_, true);
        out_ += whole * elementSize_;
        held_ = count - whole * elementSize_;
        std::memcpy(partial_, in + whole * elementSize_, held_);
    }

  private:
    void access(std::size_t elements) {
        access_.emplace(array_);
        base_ = out_ = static_cast<std::byte*>(access_->get());
        capacity_ = elements * elementSize_;
    }

    SAFEARRAY* array_;
    std::size_t declared_;
    std::size_t elementSize_;
    bool swapped_;
    std::optional<ArrayDataAccess> access_;
    std::byte* base_ = nullptr;
    std::byte* out_ = nullptr;
    std::size_t capacity_ = 0;  // bytes the array holds
    std::size_t taken_ = 0;     // bytes taken so far
    std::byte partial_[8];
    std::size_t held_ = 0;
};

// count data bytes into data. What the buffer holds is taken in place; once
// it is used up, the data comes straight from the resource's replies.
void readData(MessageStreamBuffer& in, std::size_t count, BlockData& data) {
    for (std::size_t left = count; left > 0;) {
        if (data.room() == 0) data.grow();
        const std::size_t wanted = std::min(left, data.room());
        const std::size_t available = static_cast<std::size_t>(in.unreadEnd() - in.unreadBegin());
        if (available == 0) {
            // The buffer is used up. The end of a response here ends nothing:
            // it is reported once, and the next look refills from the
            // resource. A refill that fails ends the block.
            try {
                std::size_t taken = 0;
                if (!in.refillInto(wanted, data, taken)) in.sgetc();
                left -= taken;
            } catch (...) {
                raise(msg::blockNotParsed);
            }
            continue;
        }
        const std::size_t take = std::min(available, wanted);
        data.take(in.unreadBegin(), take);
        in.takeUnread(take);
        left -= take;
    }
}

}  // namespace

void BinaryBlockReader::read(MessageInputStream& stream, bool bigEndian) {
    MessageStreamBuffer& in = stream.buffer();
    count_ = readHeader(in);
    // The array that the data goes into, when there will be one; otherwise the
    // data is only consumed, and toArray refuses the block.
    const std::size_t size = type_ ? type_->blockElementSize : 0;
    if (size == 0 || count_ % size != 0) {
        BlockData dropped(nullptr, 0, 0, 0, false);
        return readData(in, count_, dropped);
    }
    const std::size_t declared = count_ / size;
    SAFEARRAYBOUND bound{static_cast<ULONG>(declared), 0};
    if (count_ <= upFrontBytes) elements_.reset(SafeArrayCreate(type_->vt, 1, &bound));
    if (!elements_) {
        // Too much for a header alone to claim, or more than the machine will
        // reserve at once (an address-space limit, strict overcommit): the
        // array starts small and grows with the data received.
        bound.cElements = static_cast<ULONG>(std::min(declared, fallbackBytes / size));
        elements_ = arrayCreate(type_->vt, 1, &bound);
    }
    BlockData data(elements_.get(), declared, bound.cElements, size, bigEndian && size > 1);
    readData(in, count_, data);
}

void BinaryBlockReader::toArray(VARIANT* result) {
    const std::size_t size = type_ ? type_->blockElementSize : 0;
    if (size == 0) raise(msg::blockTypeUnsupported);
    if (count_ % size != 0) raise(msg::blockSizeMismatch);
    result->vt = static_cast<VARTYPE>(VT_ARRAY | type_->vt);
    result->parray = elements_.release();
}

}  // namespace qf
