// A scripted resource, and message stream buffers of any area sizes over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/scripted_resource.h"
#include "transport/message_stream_buffer.h"

namespace qf::test {

class BufferFixture : public ::testing::Test {
  protected:
    std::unique_ptr<MessageStreamBuffer> MakeBuffer(LONG readSize = 1000, LONG writeSize = 1000) {
        return std::make_unique<MessageStreamBuffer>(com_ptr<MessageResource>(resource.get()),
                                                     readSize, writeSize);
    }

    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
};

}  // namespace qf::test
