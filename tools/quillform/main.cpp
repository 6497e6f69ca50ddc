// quillform: formatted I/O with instruments from the command line.
//
//   quillform SUBCOMMAND ADDRESS [COMMAND] [OPTIONS]
//
// Subcommands: query, write, read, query-number, query-list, query-block,
// write-list, write-block, shell; 'quillform SUBCOMMAND --help' tells each.
// Exit status: 0 success, 1 instrument or I/O failure, 2 usage error.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "arguments.h"
#include "commands.h"
#include "failures.h"
#include "output_format.h"

int main(int argc, char** argv) {
    using namespace qf::cli;
    CLI::App app;
    Options options;
    DefineArguments(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitSuccess : kExitUsage;
    }
    const auto printer =
        options.json ? JsonPrinter(stdout, stderr) : TextPrinter(stdout, stderr);
    try {
        return RunCommand(options, *printer);
    } catch (const instrument_failure& f) {
        printer->Error(f.report());
        return f.status();
    } catch (const usage_error& u) {
        printer->Message(u.what(), "see 'quillform " + options.subcommand + " --help'");
        return kExitUsage;
    } catch (const file_failure& f) {
        printer->Message(f.what(), "");
        return kExitFailure;
    } catch (const std::exception& e) {
        printer->Message(e.what(), "");
        return kExitFailure;
    }
}
