// Definite-length block headers, and the element copy in both byte orders for every
// element size, at lengths and alignments that reach the vector loops' edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "output/block_bytes.h"

namespace qf {
namespace {

// Exercises makeBlockHeader and copyBlockElements against results worked out independently of
// them. The header tests compare whole texts and then the counts that must give no header. The
// copy tests lay out elements in the host's byte order, pass them through the copy and compare
// with literal bytes or with a plain byte-by-byte reversal. The expected bytes take the host to be
// little-endian: the little-endian copy equals the input, and the big-endian copy reverses each
// element.
TEST(BlockHeader, LengthFieldForEachDigitCount) {
    // The character after # is how many digits the count has, and the count follows it: 24 has two
    // digits, so "#2" and "24" give "#224". The list has neighbours where the digit count changes,
    // such as 9 and 10.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "#10"},
        {1, "#11"},
        {3, "#13"},
        {9, "#19"},
        {10, "#210"},
        {24, "#224"},
        {99, "#299"},
        {100, "#3100"},
        {4000000, "#74000000"},
        {99999999, "#899999999"},
        {100000000, "#9100000000"},
        {999999999, "#9999999999"},
    };
    for (const auto& [count, text] : cases) {
        const std::optional<BlockHeader> header = makeBlockHeader(count);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(header.has_value()) << count;
        EXPECT_EQ(header->text(), text);
    }
}

TEST(BlockHeader, RefusesWhatNineDigitsCannotHold) {
    // 1000000000 is the first count with ten digits, and the length field is a single digit.
    // 10000000000 lies beyond 32 bits, so the braces compile only where size_t is wider than that.
    for (std::size_t count :
         {std::size_t{1000000000}, std::size_t{4000000000}, std::size_t{10000000000}, SIZE_MAX}) {
        EXPECT_FALSE(makeBlockHeader(count).has_value()) << count;
    }
}

// The bytes of count elements of size bytes, each reversed: the plain reference.
std::vector<std::byte> reversedEach(const std::vector<std::byte>& data, std::size_t size) {
    std::vector<std::byte> out(data.size());
    // The size of data must be a multiple of size, or the last round would read past its end. With
    // size 2, the bytes 1 2 3 4 become 2 1 4 3.
    for (std::size_t i = 0; i < data.size(); i += size) {
        for (std::size_t k = 0; k < size; ++k) out[i + k] = data[i + size - 1 - k];
    }
    return out;
}

template <class T>
std::vector<std::byte> bytesOf(std::initializer_list<T> values) {
    std::vector<std::byte> out(values.size() * sizeof(T));
    // Copies the values as they lie in memory, so the result is in host order.
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

std::vector<std::byte> copied(const std::vector<std::byte>& data, std::size_t size,
                              bool bigEndian) {
    std::vector<std::byte> out(data.size());
    // The count is in elements, not bytes, and the division would drop a partial element at the
    // end.
    copyBlockElements(out.data(), data.data(), data.size() / size, size, bigEndian);
    return out;
}

std::vector<std::byte> bytes(std::initializer_list<unsigned> values) {
    std::vector<std::byte> out;
    for (unsigned v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

TEST(BlockElements, ElementsInEachByteOrder) {
    const auto i2 = bytesOf<std::int16_t>({1, -2});
    // -2 in 16 bits is 0xFFFE, which lies in memory as FE FF, so the big-endian copy gives FF FE.
    EXPECT_EQ(copied(i2, 2, true), bytes({0x00, 0x01, 0xFF, 0xFE}));
    EXPECT_EQ(copied(i2, 2, false), bytes({0x01, 0x00, 0xFE, 0xFF}));
    const auto i4 = bytesOf<std::int32_t>({1, -2});
    EXPECT_EQ(copied(i4, 4, true), bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(copied(i4, 4, false), bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    // 1.0f has the bits 0x3F800000, and 1.0 as a double 0x3FF0000000000000.
    EXPECT_EQ(copied(bytesOf<float>({1.0f}), 4, true), bytes({0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(copied(bytesOf<float>({1.0f}), 4, false), bytes({0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(copied(bytesOf<double>({1.0}), 8, true), bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(copied(bytesOf<double>({1.0}), 8, false), bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    const auto ui1 = bytes({1, 2, 3, 0xFF});
    // A one-byte element has no byte order, so both flags must give the input back.
    EXPECT_EQ(copied(ui1, 1, true), ui1);
    EXPECT_EQ(copied(ui1, 1, false), ui1);
}

TEST(BlockElements, EveryLengthAndAlignment) {
    // Counts around the vector widths (16 and 32 bytes) and their tails, source and
    // destination shifted off alignment; the bytes around the destination stay untouched.
    const std::size_t counts[] = {0,  1,  2,  3,  5,  7,  8,  15,   16,
                                  17, 31, 32, 33, 63, 64, 65, 1023, 4097};
    for (std::size_t size : {1u, 2u, 4u, 8u}) {
        for (std::size_t count : counts) {
            for (std::size_t shift : {0u, 1u, 3u}) {
                for (bool bigEndian : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " count " << count
                                                    << " shift " << shift << " big " << bigEndian);
                    std::vector<std::byte> data(count * size);
                    for (std::size_t i = 0; i < data.size(); ++i) {
                        // Neighbouring bytes differ by 7 modulo 256 (1, 8, 15, 22 and so on), so
                        // an element left unreversed, or taken from the wrong place, shows up.
                        data[i] = static_cast<std::byte>(i * 7 + 1);
                    }
                    std::vector<std::byte> source(shift + data.size());
                    std::copy(data.begin(), data.end(), source.begin() + shift);
                    // More than one 32-byte vector, so a whole vector stored just past the end
                    // still lands in bytes that are checked.
                    const std::size_t guard = 40;
                    std::vector<std::byte> target(shift + data.size() + guard, std::byte{0xEE});

                    copyBlockElements(target.data() + shift, source.data() + shift, count, size,
                                      bigEndian);

                    const std::vector<std::byte> expected =
                        bigEndian && size > 1 ? reversedEach(data, size) : data;
                    EXPECT_TRUE(
                        std::equal(expected.begin(), expected.end(), target.begin() + shift));
                    for (std::size_t i = 0; i < shift; ++i) EXPECT_EQ(target[i], std::byte{0xEE});
                    for (std::size_t i = shift + data.size(); i < target.size(); ++i) {
                        ASSERT_EQ(target[i], std::byte{0xEE}) << i;
                    }
                }
            }
        }
    }
}

TEST(BlockElements, SwappingTwiceRestores) {
    std::vector<std::byte> data(8 * 1000);
    // Filled through unsigned char because std::byte cannot be assigned from an integer; the
    // values wrap from 255 to 0.
    std::iota(reinterpret_cast<unsigned char*>(data.data()),
              reinterpret_cast<unsigned char*>(data.data() + data.size()), 0);
    for (std::size_t size : {2u, 4u, 8u}) {
        EXPECT_EQ(copied(copied(data, size, true), size, true), data) << size;
        // A copy that never swapped would also pass the round trip, so one swap must change the
        // data.
        EXPECT_NE(copied(data, size, true), data) << size;
    }
}

}  // namespace
}  // namespace qf
