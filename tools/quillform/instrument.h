// One instrument as the client talks to it: a session opened from an address,
// attached to a new formatted I/O object, and the operations the commands use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "transfer_progress.h"
#include "values.h"

namespace qf::cli {

class Instrument {
  public:
    // timeoutMs: the session's I/O time limit; none keeps the session's own.
    // progress: watches every byte of the session when given.
    // Throws instrument_failure when the address cannot be opened.
    Instrument(const std::string& address, std::optional<long> timeoutMs,
               ProgressBar* progress = nullptr);

    const std::string& address() const noexcept { return address_; }

    // Sends the command as one message.
    void write(std::string_view command);
    // The rest of the current response, without its final line feed.
    std::string read();
    std::string query(std::string_view command);
    // The component reads every number as R8.
    Value queryNumber(std::string_view command);
    std::unique_ptr<ValueArray> queryList(std::string_view command, NumberType type,
                                          std::string_view separators);
    // A definite-length block.
    std::unique_ptr<ValueArray> queryBlock(std::string_view command, NumberType type,
                                           bool bigEndian);
    // "COMMAND v1,v2,...": numbers as numbers, or texts with BSTR or Any.
    void writeList(std::string_view command, const std::vector<std::string>& values,
                   NumberType type, std::string_view separator);
    // "COMMAND #<header><data>": the data are elements of `type` in this
    // machine's byte order, sent in the byte order asked.
    void writeBlock(std::string_view command, std::string_view data, NumberType type,
                    bool bigEndian);

    // The session's I/O time limit from now on.
    void setTimeout(long milliseconds);

  private:
    std::string address_;
    ProgressBar* progress_;
    com_ptr<MessageResource> session_;
    com_ptr<FormattedIO> io_;
};

}  // namespace qf::cli
