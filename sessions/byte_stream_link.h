// The link of the byte-stream sessions: input is buffered a whole channel
// read at a time and handed out as the calling contract of MessageResource
// asks (a read ends after the termination character when enabled, or at the
// count asked); END on a write is the termination character; the status
// byte and the trigger are the instrument's *STB? and *TRG.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "channel.h"
#include "message_link.h"

namespace qf::sessions {

class ByteStreamLink final : public MessageLink {
  public:
    ByteStreamLink(std::unique_ptr<Channel> channel, std::string address);

    Received read(std::size_t count, const SessionSettings& settings) override;
    void write(std::string_view bytes, bool withEnd, const SessionSettings& settings) override;
    void clear(const SessionSettings& settings) override;
    BYTE readStatusByte(const SessionSettings& settings) override;
    void trigger(const SessionSettings& settings) override;

  private:
    const std::unique_ptr<Channel> channel_;
    const std::string address_;
    // Received bytes not yet handed out: input_[begin_, end_).
    std::vector<char> input_;
    std::size_t begin_ = 0, end_ = 0;
};

}  // namespace qf::sessions
