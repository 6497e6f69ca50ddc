// An object made through the class object, and a scripted resource to attach.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/com_client.h"
#include "tests/support/loaded_module.h"
#include "tests/support/scripted_resource.h"

namespace qf::test {

// The component's help file as it names it: its module's directory followed
// by "instrcom.chm".
inline std::string ExpectedHelpFile() {
    return DirectoryOf(ComponentFile()) + "instrcom.chm";
}

// The error object the component builds itself for a message.
inline void ExpectComponentError(const ThreadError& e, const std::string& description,
                                 DWORD helpContext) {
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, description);
    EXPECT_EQ(e.source, "Quillform");
    EXPECT_EQ(e.helpFile, ExpectedHelpFile());
    EXPECT_EQ(e.helpContext, helpContext);
    EXPECT_TRUE(IsEqualGUID(e.iid, IID_FormattedIO));
}

// The error object a ScriptedResource leaves, as the client must see it.
inline void ExpectResourceError(const ThreadError& e, const ScriptedError& scripted) {
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, std::string(scripted.description.begin(), scripted.description.end()));
    EXPECT_EQ(e.source, std::string(scripted.source.begin(), scripted.source.end()));
    EXPECT_EQ(e.helpFile, std::string(scripted.helpFile.begin(), scripted.helpFile.end()));
    EXPECT_EQ(e.helpContext, scripted.helpContext);
    EXPECT_TRUE(IsEqualGUID(e.iid, scripted.iid));
}

inline std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

class AttachedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TakeThreadError();
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(resource.get()), S_OK);
    }

    HRESULT Write(const std::string& text, bool end) {
        unique_bstr data = Bstr(text);
        return io->WriteString(data.get(), end ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // ReadString's HRESULT, and the text it returned.
    HRESULT Read(std::string& text) {
        unique_bstr result;
        HRESULT hr = io->ReadString(result.put());
        text = Narrow(result.get());
        return hr;
    }
    std::string ReadOk() {
        std::string text;
        EXPECT_EQ(Read(text), S_OK);
        return text;
    }

    com_ptr<FormattedIO> io = CreateFormattedIO();
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
};

}  // namespace qf::test
