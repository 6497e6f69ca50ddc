// quillform-idlc: compiles an IDL source with one library block into the
// binary type description that the platform's type-library loader reads.
//
//   quillform-idlc SOURCE.idl -o OUTPUT.tlb [-L DIRECTORY]... [-I DIRECTORY]...
//
// importlib("x.tlb") finds x.tlb in the -L directories, import "x.idl" finds
// x.idl in the -I directories (both are searched, -L first). A failure is one line,
// "SOURCE:LINE: error: ...", on standard error, and exit status 1.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "idl/idl_compiler.h"

int main(int argc, char** argv) {
    std::string source_path, output_path;
    std::vector<std::filesystem::path> directories, includes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            output_path = argv[++i];
        } else if (arg == "-L" && i + 1 < argc) {
            directories.emplace_back(argv[++i]);
        } else if (arg == "-I" && i + 1 < argc) {
            includes.emplace_back(argv[++i]);
        } else if (source_path.empty() && !arg.starts_with("-")) {
            source_path = arg;
        } else {
            source_path.clear();
            break;
        }
    }
    if (source_path.empty() || output_path.empty()) {
        std::cerr << "usage: quillform-idlc SOURCE.idl -o OUTPUT.tlb [-L DIRECTORY]... "
                     "[-I DIRECTORY]...\n";
        return 2;
    }
    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::cerr << source_path << ": error: cannot be read\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    directories.insert(directories.end(), includes.begin(), includes.end());
    try {
        std::vector<std::uint8_t> bytes =
            qf::typelib::Encode(qf::idl::Compile(source, qf::idl::SearchDirectories(directories)));
        std::ofstream out(output_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::cerr << output_path << ": error: cannot be written\n";
            return 1;
        }
    } catch (const qf::idl::IdlError& e) {
        std::cerr << source_path << ":" << e.line() << ": error: " << e.what() << "\n";
        std::filesystem::remove(output_path);
        return 1;
    }
    return 0;
}
