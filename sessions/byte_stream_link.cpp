#include "byte_stream_link.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "session_error.h"

namespace qf::sessions {

namespace {

// A channel read fills at most this much at a time (more when a read asks for more).
constexpr std::size_t receiveSize = 64 * 1024;
// Messages up to this size go out with their termination character in one send.
constexpr std::size_t joinedSendLimit = 64 * 1024;

}  // namespace

ByteStreamLink::ByteStreamLink(std::unique_ptr<Channel> channel, std::string address)
    : channel_(std::move(channel)), address_(std::move(address)), input_(receiveSize) {}

Received ByteStreamLink::read(std::size_t wanted, const SessionSettings& settings) {
    if (begin_ == end_ && input_.size() > 4 * receiveSize) {
        input_.assign(receiveSize, '\0');  // a large read is over: give its room back
        begin_ = end_ = 0;
    }
    // Taken when the first wait begins: most reads are served from what is held.
    std::optional<Deadline> deadline;
    std::size_t scanned = 0;  // bytes already searched for the termination character
    for (;;) {
        const std::size_t window = std::min(end_ - begin_, wanted);
        if (settings.termCharEnabled && window > scanned) {
            if (const void* at = std::memchr(input_.data() + begin_ + scanned, settings.termChar,
                                             window - scanned)) {
                const std::size_t n = static_cast<const char*>(at) - (input_.data() + begin_) + 1;
                begin_ += n;
                return {{input_.data() + begin_ - n, n}, QF_STATUS_TERMINATION_CHAR};
            }
        }
        scanned = window;
        if (window == wanted) {
            begin_ += wanted;
            return {{input_.data() + begin_ - wanted, wanted}, QF_STATUS_MAX_COUNT_READ};
        }
        // More is needed: move what is held to the front, make room, receive.
        if (begin_ > 0) {
            std::memmove(input_.data(), input_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (!deadline) deadline = deadlineOf(settings);
        // Room grows with what has come, never ahead of it to the count asked.
        if (input_.size() - end_ < receiveSize / 4) input_.resize(input_.size() * 2);
        const std::size_t n =
            channel_->receive(input_.data() + end_, input_.size() - end_, *deadline);
        if (n == 0) raiseTimeout(address_, settings, "waiting for a reply");
        end_ += n;
    }
}

void ByteStreamLink::write(std::string_view bytes, bool withEnd, const SessionSettings& settings) {
    const Deadline deadline = deadlineOf(settings);
    const char term = static_cast<char>(settings.termChar);
    const bool appendTerm = withEnd && (bytes.empty() || bytes.back() != term);
    bool sent = true;
    if (appendTerm && bytes.size() < joinedSendLimit) {
        std::string joined(bytes);
        joined.push_back(term);
        sent = channel_->send(joined, deadline);
    } else {
        sent = channel_->send(bytes, deadline) &&
               (!appendTerm || channel_->send(std::string_view(&term, 1), deadline));
    }
    if (!sent) raiseTimeout(address_, settings, "sending");
}

void ByteStreamLink::clear(const SessionSettings&) {
    begin_ = end_ = 0;
    channel_->discard();
}

BYTE ByteStreamLink::readStatusByte(const SessionSettings& settings) {
    // The status query is a dialogue of its own, ended by a line feed whatever
    // the termination settings of the client's reads.
    SessionSettings dialogue = settings;
    dialogue.termChar = '\n';
    dialogue.termCharEnabled = true;
    write("*STB?\n", false, dialogue);
    std::string_view reply = read(256, dialogue).bytes;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    int value = -1;
    const auto [ptr, ec] = std::from_chars(reply.data() + (reply.substr(0, 1) == "+"),
                                           reply.data() + reply.size(), value);
    if (ec != std::errc() || ptr != reply.data() + reply.size() || value < 0 || value > 255)
        raise(Fault::Protocol, address_,
              "the reply to *STB? was \"" + std::string(reply) + "\", not a status byte");
    return static_cast<BYTE>(value);
}

void ByteStreamLink::trigger(const SessionSettings& settings) {
    write("*TRG\n", false, settings);
}

}  // namespace qf::sessions
