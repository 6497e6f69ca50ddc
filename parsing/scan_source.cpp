#include "parsing/scan_source.h"

namespace qf {

std::span<const unsigned char> StreamScanSource::fetch() {
    last_ = 0;
    if (!stream_.good()) return {};
    MessageStreamBuffer& buffer = stream_.buffer();
    using traits = std::istream::traits_type;
    try {
        // A used-up get area is refilled; the end of the input leaves it empty.
        if (buffer.unreadBegin() == buffer.unreadEnd() &&
            traits::eq_int_type(buffer.sgetc(), traits::eof())) {
            stream_.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return {};
        }
    } catch (...) {
        if (stream_.exceptions() & std::ios_base::badbit) throw;
        stream_.setstate(std::ios_base::badbit);
        return {};
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(buffer.unreadBegin());
    last_ = static_cast<std::size_t>(buffer.unreadEnd() - buffer.unreadBegin());
    buffer.takeUnread(last_);
    return {begin, last_};
}

void StreamScanSource::unread(std::size_t count) noexcept {
    count = std::min(count, last_);
    stream_.buffer().returnUnread(count);
    last_ -= count;
}

}  // namespace qf
