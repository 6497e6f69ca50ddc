#include "shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include <editline/readline.h>
#include <fmt/core.h>

#include "commands.h"
#include "failures.h"
#include "instrument.h"

namespace qf::cli {

namespace {

constexpr const char* shellHelp =
    "Lines whose first word ends in '?' are queries; other lines are sent as they are.\n"
    "  :read                  read one response as text\n"
    "  :number QUERY          read one number\n"
    "  :list [TYPE] QUERY     read a list of values (TYPE: R8 R4 I4 I2 UI1 BSTR Any)\n"
    "  :block [TYPE] QUERY    read a definite-length block (TYPE: UI1 I2 I4 R4 R8)\n"
    "  :timeout MS            set the I/O time limit\n"
    "  :help                  this text\n"
    "  :quit                  leave (so does end of input)\n";

// Where lines come from: libedit on a terminal, plain reads otherwise.
class LineSource {
  public:
    virtual ~LineSource() = default;
    virtual std::optional<std::string> next() = 0;
};

class EditedLines final : public LineSource {
  public:
    explicit EditedLines(std::string prompt) : prompt_(std::move(prompt)), file_(historyFile()) {
        using_history();
        if (!file_.empty()) read_history(file_.c_str());
    }
    ~EditedLines() override {
        if (file_.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
        write_history(file_.c_str());
    }
    std::optional<std::string> next() override {
        std::unique_ptr<char, decltype(&std::free)> line(readline(prompt_.c_str()), &std::free);
        if (!line) return std::nullopt;
        std::string text(line.get());
        if (!text.empty()) add_history(text.c_str());
        return text;
    }

  private:
    std::string prompt_, file_;
};

class PlainLines final : public LineSource {
  public:
    std::optional<std::string> next() override {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
};

std::string trimmed(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Splits ":word rest" into its word and the rest.
std::pair<std::string, std::string> firstWord(const std::string& line) {
    const auto space = line.find_first_of(" \t");
    if (space == std::string::npos) return {line, ""};
    return {line.substr(0, space), trimmed(line.substr(space))};
}

// "[TYPE] QUERY": a leading type name is taken as the type.
std::pair<std::optional<NumberType>, std::string> typedQuery(const std::string& rest, bool block) {
    const auto [word, query] = firstWord(rest);
    for (const auto& n : numberTypeNames()) {
        if ((n.forBlocks || !block) && strcasecmp(std::string(n.name).c_str(), word.c_str()) == 0 &&
            !query.empty())
            return {n.type, query};
    }
    return {std::nullopt, rest};
}

class Session {
  public:
    Session(const Options& o, Printer& p)
        : options_(o), printer_(p), instrument_(o.address, o.timeout) {}

    // False when the shell should end.
    bool run(const std::string& line) {
        const auto [word, rest] = firstWord(line);
        if (word == ":quit" || word == ":exit" || word == ":q") return false;
        if (word == ":help") {
            fmt::print("{}", shellHelp);
        } else if (word == ":read") {
            printer_.response(Outcome{options_.address, std::nullopt}, instrument_.read());
        } else if (word == ":timeout") {
            char* end = nullptr;
            const long ms = std::strtol(rest.c_str(), &end, 10);
            if (rest.empty() || *end || ms < 0) throw usage_error(":timeout takes milliseconds");
            instrument_.setTimeout(ms);
        } else if (word == ":number" || word == ":list" || word == ":block") {
            const bool block = word == ":block";
            const auto [typeGiven, query] = typedQuery(rest, block);
            if (query.empty()) throw usage_error(word + " needs a query");
            Options o = options_;
            o.type = typeGiven;
            o.command = query;
            const NumberType type = typeOrDefault(o, block);
            const Outcome outcome{options_.address, query};
            if (word == ":number") {
                printer_.number(outcome, instrument_.queryNumber(query));
            } else if (block) {
                const auto values = instrument_.queryBlock(query, type, true);
                printer_.series(outcome, type, "big", *values, "");
            } else {
                const auto values = instrument_.queryList(query, type, "");
                printer_.series(outcome, type, "", *values, "");
            }
        } else if (word.starts_with(":")) {
            throw usage_error("no shell command " + word + " (try :help)");
        } else if (word.ends_with("?")) {
            printer_.response(Outcome{options_.address, line}, instrument_.query(line));
        } else {
            instrument_.write(line);
        }
        return true;
    }

  private:
    const Options& options_;
    Printer& printer_;
    Instrument instrument_;
};

}  // namespace

std::string historyFile() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/quillform/history";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/state/quillform/history";
    return {};
}

int runShell(const Options& options, Printer& printer) {
    Session session(options, printer);
    const bool terminal = isatty(STDIN_FILENO) == 1;
    std::unique_ptr<LineSource> lines;
    if (terminal) {
        fmt::print("Connected to {}. Type :help for help, :quit to leave.\n", options.address);
        lines = std::make_unique<EditedLines>("quillform> ");
    } else {
        lines = std::make_unique<PlainLines>();
    }
    int status = ExitStatus_Success;
    while (const auto line = lines->next()) {
        const std::string text = trimmed(*line);
        if (text.empty()) continue;
        try {
            if (!session.run(text)) break;
        } catch (const instrument_failure& f) {
            printer.error(f.report());
            status = ExitStatus_Failure;
        } catch (const usage_error& u) {
            printer.message(u.what(), "");
            status = ExitStatus_Failure;
        }
    }
    return status;
}

}  // namespace qf::cli
