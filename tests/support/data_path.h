// Where the tests find their data files and the built component module.
#pragma once

#include <string>

namespace qf::test {

// A file under tests/data.
std::string dataPath(const std::string& name);
// A file of the sources the product is built from, by its path from the top.
std::string sourcePath(const std::string& name);
// The built Quillform.so.
std::string modulePath();
// A type library compiled from resources/ by the build ("quillform.tlb").
std::string typeLibraryPath(const std::string& name);

}  // namespace qf::test
