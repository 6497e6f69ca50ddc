#include "arguments.h"

#include <map>

#include "values.h"

namespace qf::cli {

namespace {

// One row per subcommand: its name, its one-line summary, an example, and
// which of the shared arguments it takes.
struct Subcommand {
    const char* name;
    const char* summary;
    const char* example;
    bool command, type, blockType, plot;
};

constexpr Subcommand subcommands[] = {
    {"query", "Sends a command and prints the response as text.",
     "quillform query tcp://127.0.0.1:5025 '*IDN?'", true, false, false, false},
    {"write", "Sends a command; reads nothing.", "quillform write sim: '*RST'", true, false, false,
     false},
    {"read", "Reads one response as text.", "quillform read tcp://127.0.0.1:5025", false, false,
     false, false},
    {"query-number", "Sends a query and reads one number of its response.",
     "quillform query-number sim: 'MEAS:VOLT:DC?'", true, false, false, false},
    {"query-list", "Sends a query and reads its response as a list of values.",
     "quillform query-list sim: 'WAV:DATA?' --plot", true, true, false, true},
    {"query-block", "Sends a query and reads an IEEE 488.2 definite-length block.",
     "quillform query-block sim: 'WAV:DATA?' --type R8 --plot trace.svg", true, true, true, true},
    {"write-list", "Sends a command followed by a list of values.",
     "quillform write-list sim: 'SOUR:LIST' 1.5 2.5 3.5", true, true, false, false},
    {"write-block", "Sends a command followed by a file's bytes as an IEEE 488.2 block.",
     "quillform write-block sim: DATA upload.bin", true, true, true, false},
    {"shell", "Talks to an instrument interactively, with line editing and history.",
     "quillform shell tcp://127.0.0.1:5025", false, false, false, false},
};

std::map<std::string, NumberType> typeMap(bool blocksOnly) {
    std::map<std::string, NumberType> map;
    for (const auto& n : numberTypeNames())
        if (n.forBlocks || !blocksOnly) map.emplace(std::string(n.name), n.type);
    return map;
}

}  // namespace

void defineArguments(CLI::App& app, Options& o) {
    app.name("quillform");
    app.description(
        "Formatted I/O with instruments through the Quillform component.\n"
        "Addresses: sim: (the simulated instrument), tcp://HOST[:PORT], "
        "serial:DEVICE[?baud=9600&...].\n"
        "Exit status: 0 success, 1 instrument or I/O failure, 2 usage error.");
    app.footer(
        "Example: quillform query sim: '*IDN?'\n"
        "Run 'quillform SUBCOMMAND --help' for each subcommand's arguments.");
    app.require_subcommand(1);
    for (const Subcommand& s : subcommands) {
        CLI::App* sub = app.add_subcommand(s.name, s.summary);
        sub->footer(std::string("Example: ") + s.example);
        sub->callback([&o, name = s.name] { o.subcommand = name; });
        sub->add_option("address", o.address,
                        "the instrument: sim:, tcp://HOST:PORT, serial:DEVICE")
            ->required();
        if (s.command) {
            const std::string_view name = s.name;
            const std::string what =
                name.starts_with("query") ? "the query to send" : "the command to send";
            sub->add_option("command", o.command, what)->required();
        }
        if (std::string_view(s.name) == "write-list")
            sub->add_option("values", o.values, "the values of the list")->required();
        if (std::string_view(s.name) == "write-block")
            sub->add_option("file", o.file, "the file whose bytes are the block's data")
                ->required()
                ->check(CLI::ExistingFile);
        sub->add_option("--timeout", o.timeout, "I/O time limit in milliseconds")
            ->type_name("MS")
            ->check(CLI::Range(0L, 2147483647L).description(""));
        sub->add_flag("--json", o.json, "print the result as one JSON document");
        if (s.type) {
            sub->add_option("--type", o.type,
                            s.blockType ? "element type: UI1 (default), I2, I4, R4, R8"
                                        : "value type: R8 (default), R4, I4, I2, UI1, BSTR, Any")
                ->type_name("TYPE")
                ->transform(CLI::CheckedTransformer(typeMap(s.blockType), CLI::ignore_case)
                                .description(""));
        }
        if (std::string_view(s.name) == "query-list" || std::string_view(s.name) == "write-list")
            sub->add_option("--separator", o.separators,
                            "list separator characters (default: ',' and ';' when reading, ',' "
                            "when writing)")
                ->type_name("CHARS");
        if (s.blockType)
            sub->add_flag("--little-endian", o.littleEndian,
                          "the block's elements are least significant byte first");
        if (std::string_view(s.name) == "query-block")
            sub->add_option("--out", o.out, "write the block's elements to FILE as raw bytes")
                ->type_name("FILE");
        if (s.plot)
            sub->add_option("--plot", o.plot,
                            "draw the values as a trace: in the terminal, or into FILE.svg")
                ->type_name("[FILE.svg]")
                ->expected(0, 1)
                ->default_str("");
    }
}

}  // namespace qf::cli
