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
    defineArguments(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? ExitStatus_Success : ExitStatus_Usage;
    }
    const auto printer = options.json ? jsonPrinter(stdout, stderr) : textPrinter(stdout, stderr);
    try {
        return runCommand(options, *printer);
    } catch (const instrument_failure& f) {
        printer->error(f.report());
        return f.status();
    } catch (const usage_error& u) {
        printer->message(u.what(), "see 'quillform " + options.subcommand + " --help'");
        return ExitStatus_Usage;
    } catch (const file_failure& f) {
        printer->message(f.what(), "");
        return ExitStatus_Failure;
    } catch (const std::exception& e) {
        printer->message(e.what(), "");
        return ExitStatus_Failure;
    }
}
