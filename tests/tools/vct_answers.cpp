// Writes the recorded VARIANT coercion cases with our answers in place of the
// platform's, in the recording's own format, for a plain diff against it:
//
//   vct_answers <output file> [<cases file>]
//
// The cases default to tests/data/oracle/vct.txt; a file of cases without
// answers works as well. A tool for looking into differences, not a check.
#include <fstream>
#include <iostream>

#include "tests/support/data_path.h"
#include "tests/support/oracle_vct.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: vct_answers <output file> [<cases file>]\n";
        return 2;
    }
    const std::string cases = argc == 3 ? argv[2] : qf::test::dataPath("oracle/vct.txt");
    std::ifstream in(cases);
    if (!in) {
        std::cerr << "vct_answers: cannot open " << cases << "\n";
        return 1;
    }
    std::ofstream out(argv[1]);
    if (!out) {
        std::cerr << "vct_answers: cannot write " << argv[1] << "\n";
        return 1;
    }
    qf::test::vct::writeOurAnswers(in, out);
    return out ? 0 : 1;
}
