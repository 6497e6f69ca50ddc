// Arbitrary responses, in arbitrary chunks with arbitrary read statuses, read
// with ReadList, ReadNumber, ReadIEEEBlock and ReadString through the
// interface, one call after another on the same object. Every call must end
// with a result of the promised shape or a failure that leaves nothing in the
// out argument; the sanitizers and libFuzzer watch for the rest (crashes,
// leaks, hangs, memory beyond what the input justifies).
//
// The input:
//   byte 0       number of calls, 1 + (b % 4)
//   one byte per call:
//     bits 0-1   0 ReadList, 1 ReadNumber, 2 ReadIEEEBlock, 3 ReadString
//     bit 2      flushToEnd
//     bit 3      BigEndian
//     bits 4-7   the NumberType, an index into fuzz/read_call.h's numberTypes
//   1 byte       the separator text, an index into kSeparators
//   1 byte       the read buffer's size: 0 leaves 1000, any other is the size
//   then chunks until the input ends, each:
//     1 byte     the chunk's length n
//     1 byte     bits 0-2: how the read ends, an index into kEndings;
//                bits 3-4: the reply array's lower bound, an index into
//                kLowerBounds (from INT_MAX the upper bound wraps)
//     n bytes    the chunk (fewer when the input ends)
// When the chunks are used up, every read times out.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/read_call.h"
#include "tests/support/com_client.h"
#include "tests/support/scripted_resource.h"

namespace {

using namespace qf;
using namespace qf::test;
using qf::fuzz::broken;
using qf::fuzz::readOnce;

const char* const kSeparators[8] = {nullptr, ";", " ", ",;", "\n", "ab", ":/\t", ""};

enum class Ending { MoreFollows, End, TerminationCharacter, Timeout, NoArray, OtherStatus };
const Ending kEndings[8] = {Ending::MoreFollows, Ending::End,        Ending::TerminationCharacter,
                            Ending::MoreFollows, Ending::End,        Ending::Timeout,
                            Ending::NoArray,     Ending::OtherStatus};

const LONG kLowerBounds[4] = {0, INT_MAX, INT_MIN, -7};

void Script(ScriptedResource& resource, const std::uint8_t* data, std::size_t size) {
    int readsSinceFailure = 0;
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = data[at];
        const Ending ending = kEndings[data[at + 1] % 8];
        const LONG lower = kLowerBounds[(data[at + 1] >> 3) % 4];
        at += 2;
        const std::size_t n = std::min(length, size - at);
        std::string chunk(reinterpret_cast<const char*>(data + at), n);
        at += n;
        switch (ending) {
            case Ending::Timeout:
                resource.FailNext(Op::Read, kTimeout, ScriptedError{}, readsSinceFailure);
                readsSinceFailure = 0;
                continue;
            case Ending::NoArray:
                resource.QueueReply(Reply{std::move(chunk), QF_STATUS_END, true, lower});
                break;
            case Ending::MoreFollows:
                resource.QueueReply(
                    Reply{std::move(chunk), QF_STATUS_MAX_COUNT_READ, false, lower});
                break;
            case Ending::End:
                resource.QueueReply(Reply{std::move(chunk), QF_STATUS_END, false, lower});
                break;
            case Ending::TerminationCharacter:
                resource.QueueReply(
                    Reply{std::move(chunk), QF_STATUS_TERMINATION_CHAR, false, lower});
                break;
            case Ending::OtherStatus:
                resource.QueueReply(Reply{std::move(chunk), 0x3FFF0006, false, lower});
                break;
        }
        ++readsSinceFailure;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t calls = 1 + data[0] % 4;
    if (size < 1 + calls + 2) return 0;
    const std::uint8_t* program = data + 1;
    const char* separatorText = kSeparators[data[1 + calls] % 8];
    const std::uint8_t bufferSize = data[2 + calls];

    com_ptr<FormattedIO> io = CreateFormattedIO();
    com_ptr<ScriptedResource> resource = ScriptedResource::Create();
    if (!io || io->putref_IO(resource.get()) != S_OK) broken("attaching a resource");
    if (bufferSize != 0 && io->SetBufferSize(QF_BUFFER_READ, bufferSize) != S_OK)
        broken("resizing the read buffer");
    Script(*resource.get(), data + 3 + calls, size - 3 - calls);

    unique_bstr separators = separatorText ? Bstr(separatorText) : unique_bstr();
    for (std::size_t i = 0; i < calls; ++i) readOnce(*io.get(), program[i], separators.get());
    io->putref_IO(nullptr);
    return 0;
}
