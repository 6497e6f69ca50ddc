// Runs the quillform program (or another) for a test: its arguments, what it
// is given on standard input, and what it printed and returned. Every run is bounded in
// time; a program that outlives the bound is killed and reported as -1.
#pragma once

#include <string>
#include <vector>

namespace qf::cli_test {

struct ToolRun {
    int status = -1;  // the exit status, or -1 when it did not exit by itself
    std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input = "",
                int ms = 20000);
// The same for any program, named by its path.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = "", int ms = 20000);
// The quillform program with standard error a pseudo-terminal, as when a person watches.
ToolRun runToolWithTerminalErr(const std::vector<std::string>& arguments, int ms = 20000);

}  // namespace qf::cli_test
