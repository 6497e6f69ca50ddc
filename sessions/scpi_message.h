// Program messages as an instrument receives them: a framer that finds where
// each message ends (a line feed outside strings and block data), and the
// parts of one message: units of a header and its parameters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::sim {

// The standard error numbers the instrument reports.
namespace scpi_error {
inline constexpr int invalidCharacter = -101;
inline constexpr int syntaxError = -102;
inline constexpr int dataTypeError = -104;
inline constexpr int parameterNotAllowed = -108;
inline constexpr int missingParameter = -109;
inline constexpr int undefinedHeader = -113;
inline constexpr int numericDataError = -120;
inline constexpr int invalidStringData = -151;
inline constexpr int invalidBlockData = -161;
inline constexpr int dataOutOfRange = -222;
inline constexpr int tooMuchData = -223;
inline constexpr int illegalParameterValue = -224;
inline constexpr int outOfMemory = -225;
inline constexpr int queueOverflow = -350;
inline constexpr int queryInterrupted = -410;
}  // namespace scpi_error

struct Message {
    std::string text;  // without its line end
    bool overflowed = false;
};

class MessageFramer {
  public:
    // A message longer than maxMessage is marked overflowed; block data
    // beyond it is counted through without being stored.
    explicit MessageFramer(std::size_t maxMessage) : maxMessage_(maxMessage) {}
    // Feeds bytes; calls `complete` for each message they end.
    void feed(std::string_view bytes, const std::function<void(Message&&)>& complete);
    // Drops a message begun and not ended.
    void reset();

  private:
    enum class State { Text, Quoted, BlockDigitCount, BlockLength, BlockData, Indefinite };
    void store(char c);

    const std::size_t maxMessage_;
    State state_ = State::Text;
    char quote_ = 0;
    std::size_t lengthDigits_ = 0;
    std::size_t blockLeft_ = 0;
    Message current_;
};

struct Parameter {
    enum class Kind { Number, Characters, String, Block };
    Kind kind;
    std::string text;  // characters as sent (upper-cased for Characters), or the data
    double number = 0;
};

struct Unit {
    bool rooted = false;  // the header began with ':'
    bool common = false;  // a '*' command
    bool query = false;
    std::vector<std::string> mnemonics;  // upper-cased
    std::vector<Parameter> parameters;
};

// Calls `each` for the units of a message in order, one at a time (a message
// of many units never holds more than one); returns 0, or the SCPI error
// number of the first text that breaks the syntax, where the units stop.
int parseMessage(std::string_view text, const std::function<void(Unit&&)>& each);

}  // namespace qf::sim
