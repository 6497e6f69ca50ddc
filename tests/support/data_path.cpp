#include "tests/support/data_path.h"

namespace qf::test {

std::string dataPath(const std::string& name) {
    return std::string(QF_TEST_DATA_DIR) + "/" + name;
}
std::string sourcePath(const std::string& name) {
    return std::string(QF_SOURCE_DIR) + "/" + name;
}
std::string modulePath() {
    return QF_MODULE_PATH;
}
std::string typeLibraryPath(const std::string& name) {
    return std::string(QF_TYPELIB_DIR) + "/" + name;
}

}  // namespace qf::test
