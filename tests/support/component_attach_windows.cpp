// A Windows test program that links the component's objects in, to reach its
// inner classes, attaches them to itself before its tests: the loader calls
// DllMain for a DLL only. The program carries the DLL's resources, so the
// component finds its string table in the program's module.
#include <gtest/gtest.h>

#include "component/module_attach.h"

namespace qf::test {
namespace {

class LinkedComponent : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(attachModule(GetModuleHandleW(nullptr))); }
    void TearDown() override { detachModule(); }
};

const ::testing::Environment* const linkedComponent =
    ::testing::AddGlobalTestEnvironment(new LinkedComponent);

}  // namespace
}  // namespace qf::test
