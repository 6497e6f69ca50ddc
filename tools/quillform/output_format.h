// How results and errors are printed: short text for people, or with --json
// one JSON document per result with these stable fields (all results carry
// "address" and, where one was sent, "command"):
//   query, read     {"response": text without its final line feed}
//   write           {"sent": true}
//   query-number    {"value"}
//   query-list      {"type", "count", "values": [...]}
//   query-block     {"type", "byteOrder": "big"|"little", "count",
//                    "values": [...]}, or with --out {"type", "byteOrder",
//                    "count", "bytes", "file"} and no values
//   write-list      {"type", "count"}
//   write-block     {"type", "byteOrder", "count", "bytes", "file"}
// Numbers are JSON numbers (a NaN or infinity is null), texts are strings.
// Errors go to standard error: as text, one line of cause and a line
// "hint: ..." when there is one; as JSON, {"error": {"hresult": "0x8000FFFF",
// "name", "description", "source", "helpFile", "helpContext"}, "hint"}, where
// the error object's fields are null when the failure came without one;
// other failures as {"message", "hint"}.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "failures.h"
#include "values.h"

namespace qf::cli {

// What one command did, for the printer.
struct Outcome {
    std::string address;
    std::optional<std::string> command;
};

class Printer {
  public:
    virtual ~Printer() = default;
    virtual void response(const Outcome& o, const std::string& text) = 0;
    virtual void sent(const Outcome& o) = 0;
    virtual void number(const Outcome& o, const Value& value) = 0;
    // A list (byteOrder empty) or block; values are listed unless `file` is given.
    virtual void series(const Outcome& o, NumberType type, const std::string& byteOrder,
                        const ValueArray& values, const std::string& file) = 0;
    virtual void written(const Outcome& o, NumberType type, const std::string& byteOrder,
                         std::size_t count, std::size_t bytes, const std::string& file) = 0;
    virtual void error(const ErrorReport& r) = 0;
    // A usage error or a local I/O failure: what went wrong and what to try.
    virtual void message(const std::string& message, const std::string& hint) = 0;
};

std::unique_ptr<Printer> textPrinter(std::FILE* out, std::FILE* err);
std::unique_ptr<Printer> jsonPrinter(std::FILE* out, std::FILE* err);

// A value as text: integers as they are, floating point in its shortest form.
std::string textOf(const Value& v);

}  // namespace qf::cli
