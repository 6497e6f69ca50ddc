#include "parsing/scan_source.h"

#include <streambuf>

namespace qf {

std::span<const unsigned char> StreamScanSource::fetch() {
    last_ = 0;
    if (!stream_.good()) return {};
    std::streambuf* buffer = stream_.rdbuf();
    using traits = std::istream::traits_type;
    try {
        std::streamsize available = buffer->in_avail();
        if (available <= 0) {
            // The get area is used up: let the buffer refill it.
            if (traits::eq_int_type(buffer->sgetc(), traits::eof())) {
                stream_.setstate(std::ios_base::eofbit | std::ios_base::failbit);
                return {};
            }
            available = buffer->in_avail();
        }
        if (available <= 0) {
            // A buffer without a get area: one character at a time.
            buffer_[0] = traits::to_char_type(buffer->sbumpc());
            last_ = 1;
        } else {
            // Only what the get area holds, so that the buffer does not refill
            // and unread bytes can be put back.
            std::streamsize n = std::min<std::streamsize>(available, capacity);
            last_ = static_cast<std::size_t>(buffer->sgetn(reinterpret_cast<char*>(buffer_), n));
        }
    } catch (...) {
        if (stream_.exceptions() & std::ios_base::badbit) throw;
        stream_.setstate(std::ios_base::badbit);
        return {};
    }
    return {buffer_, last_};
}

void StreamScanSource::unread(std::size_t count) noexcept {
    count = std::min(count, last_);
    std::streambuf* buffer = stream_.rdbuf();
    try {
        for (; count > 0; --count, --last_)
            if (std::istream::traits_type::eq_int_type(
                    buffer->sputbackc(static_cast<char>(buffer_[last_ - 1])),
                    std::istream::traits_type::eof()))
                break;
    } catch (...) {
        // A buffer that cannot take its bytes back keeps its position.
    }
}

}  // namespace qf
