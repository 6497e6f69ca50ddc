#include "quillform/simulated_instrument.h"

#include <deque>
#include <string>

#include "instrument_state.h"
#include "scpi_message.h"

namespace qf {

struct SimulatedInstrument::Model {
    explicit Model(const SimulatedInstrumentLimits& limits) : framer(limits.messageBytes) {
        state.limits = limits;
    }

    struct Reply {
        std::string bytes;
        Clock::time_point ready;
    };

    sim::MessageFramer framer;
    sim::InstrumentState state;
    std::deque<Reply> output;
    std::size_t delivered = 0;  // bytes of output.front() already handed out
};

SimulatedInstrument::SimulatedInstrument(const SimulatedInstrumentLimits& limits)
    : model_(std::make_unique<Model>(limits)) {}
SimulatedInstrument::~SimulatedInstrument() = default;

void SimulatedInstrument::receive(std::string_view bytes) {
    Model& m = *model_;
    m.framer.feed(bytes, [&m](sim::Message&& message) {
        if (message.text.find_first_not_of(" \t\r") == std::string::npos) return;
        // A new message while a reply is unread interrupts that query.
        if (!m.output.empty()) {
            m.output.clear();
            m.delivered = 0;
            m.state.pushError(sim::scpi_error::queryInterrupted);
        }
        if (message.overflowed) {
            m.state.pushError(sim::scpi_error::tooMuchData);
            return;
        }
        sim::Replies replies;
        sim::execute(m.state, message, replies);
        std::string joined = replies.take();
        if (!joined.empty()) m.output.push_back({std::move(joined), Clock::now() + replies.delay});
    });
}

std::string_view SimulatedInstrument::ready(Clock::time_point now) {
    const Model& m = *model_;
    if (m.output.empty() || m.output.front().ready > now) return {};
    return std::string_view(m.output.front().bytes).substr(m.delivered);
}

void SimulatedInstrument::consume(std::size_t n) {
    Model& m = *model_;
    if (m.output.empty()) return;
    m.delivered += n;
    if (m.delivered >= m.output.front().bytes.size()) {
        m.output.pop_front();
        m.delivered = 0;
    }
}

SimulatedInstrument::Clock::time_point SimulatedInstrument::nextReady() const {
    return model_->output.empty() ? Clock::time_point::max() : model_->output.front().ready;
}

void SimulatedInstrument::deviceClear() {
    model_->framer.reset();
    model_->output.clear();
    model_->delivered = 0;
}

std::uint8_t SimulatedInstrument::statusByte() const {
    return model_->state.statusByte(!model_->output.empty());
}

void SimulatedInstrument::trigger() {
    ++model_->state.triggers;
}

}  // namespace qf
