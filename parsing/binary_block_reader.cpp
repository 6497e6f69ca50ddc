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
// into the result array. The declared count decides where the block ends: the
// end of a response (END, a termination character) inside the data ends
// nothing, the buffer reads on from the resource. Memory grows with the data
// received: the array is reserved for the declared count up front, and its
// pages are only committed as the data fills them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Bytes taken from the buffer at a time when the data is swapped or dropped.
constexpr std::size_t stagingSize = 16 * 1024;

std::size_t taken(std::streamsize n) {
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// count data bytes, into out (elements of elementSize bytes, swapped when
// swapped is set), or dropped when out is null.
void readData(std::streambuf& in, std::size_t count, std::byte* out, std::size_t elementSize,
              bool swapped) {
    // Elements are swapped through a staging area, whose front keeps the bytes
    // of an element split between two runs; data that no array takes is
    // dropped through it.
    std::unique_ptr<std::byte[]> staging;
    if (!out || swapped) staging = std::make_unique<std::byte[]>(stagingSize);
    std::size_t carry = 0;
    for (std::size_t left = count; left > 0;) {
        const std::streamsize available = in.in_avail();
        if (available <= 0) {
            // The buffer is used up. The end of a response here ends nothing:
            // it is reported once, and the next look refills from the
            // resource. A refill that fails ends the block.
            try {
                in.sgetc();
            } catch (...) {
                raise(msg::blockNotParsed);
            }
            continue;
        }
        // No more than the buffer holds, so that taking it reads nothing new.
        std::size_t take = std::min(static_cast<std::size_t>(available), left);
        if (out && !swapped) {
            take =
                taken(in.sgetn(reinterpret_cast<char*>(out), static_cast<std::streamsize>(take)));
            out += take;
        } else {
            take = std::min(take, stagingSize - carry);
            take = taken(in.sgetn(reinterpret_cast<char*>(staging.get() + carry),
                                  static_cast<std::streamsize>(take)));
            if (out) {
                const std::size_t held = carry + take;
                const std::size_t whole = held / elementSize;
                copyBlockElements(out, staging.get(), whole, elementSize, true);
                out += whole * elementSize;
                carry = held - whole * elementSize;
                std::memmove(staging.get(), staging.get() + whole * elementSize, carry);
            }
        }
        left -= take;
    }
}

}  // namespace

void BinaryBlockReader::read(MessageInputStream& stream, bool bigEndian) {
    std::streambuf& in = *stream.rdbuf();
    count_ = readHeader(in);
    // The array that the data goes into, when there will be one; otherwise the
    // data is only consumed, and toArray refuses the block.
    const std::size_t size = type_ ? type_->blockElementSize : 0;
    if (size == 0 || count_ % size != 0) return readData(in, count_, nullptr, 0, false);
    SAFEARRAYBOUND bound{static_cast<ULONG>(count_ / size), 0};
    elements_ = arrayCreate(type_->vt, 1, &bound);
    ArrayDataAccess data(elements_.get());
    readData(in, count_, static_cast<std::byte*>(data.get()), size, bigEndian && size > 1);
}

void BinaryBlockReader::toArray(VARIANT* result) {
    const std::size_t size = type_ ? type_->blockElementSize : 0;
    if (size == 0) raise(msg::blockTypeUnsupported);
    if (count_ % size != 0) raise(msg::blockSizeMismatch);
    result->vt = static_cast<VARTYPE>(VT_ARRAY | type_->vt);
    result->parray = elements_.release();
}

}  // namespace qf
