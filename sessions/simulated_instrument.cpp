#include "quillform/simulated_instrument.h"

#include <deque>
#include <string>

#include "instrument_state.h"
#include "scpi_message.h"

namespace qf {

struct SimulatedInstrument::Model {
    struct Reply {
        std::string bytes;
        Clock::time_point ready;
    };

    sim::MessageFramer framer;
    sim::InstrumentState state;
    std::deque<Reply> output;
    std::size_t delivered = 0;  // bytes of output.front() already handed out
};

SimulatedInstrument::SimulatedInstrument() : model(std::make_unique<Model>()) {}
SimulatedInstrument::~SimulatedInstrument() = default;

void SimulatedInstrument::Receive(std::string_view bytes) {
    Model& m = *model;
    m.framer.Feed(bytes, [&m](sim::Message&& message) {
        if (message.text.find_first_not_of(" \t\r") == std::string::npos) return;
        // A new message while a reply is unread interrupts that query.
        if (!m.output.empty()) {
            m.output.clear();
            m.delivered = 0;
            m.state.PushError(sim::scpi_error::kQueryInterrupted);
        }
        if (message.overflowed) {
            m.state.PushError(sim::scpi_error::kTooMuchData);
            return;
        }
        sim::Replies replies;
        sim::Execute(m.state, message, replies);
        std::string joined = replies.Take();
        if (!joined.empty()) m.output.push_back({std::move(joined), Clock::now() + replies.delay});
    });
}

std::string_view SimulatedInstrument::Ready(Clock::time_point now) {
    const Model& m = *model;
    if (m.output.empty() || m.output.front().ready > now) return {};
    return std::string_view(m.output.front().bytes).substr(m.delivered);
}

void SimulatedInstrument::Consume(std::size_t n) {
    Model& m = *model;
    if (m.output.empty()) return;
    m.delivered += n;
    if (m.delivered >= m.output.front().bytes.size()) {
        m.output.pop_front();
        m.delivered = 0;
    }
}

SimulatedInstrument::Clock::time_point SimulatedInstrument::NextReady() const {
    return model->output.empty() ? Clock::time_point::max() : model->output.front().ready;
}

void SimulatedInstrument::DeviceClear() {
    model->framer.Reset();
    model->output.clear();
    model->delivered = 0;
}

}  // namespace qf
