// The bytes of an IEEE 488.2 definite-length arbitrary block: its header, and the copy
// of array elements to or from its data part in either byte order.
//
//   # 3 100 <100 data bytes>
//   | | |
//   | | length of the data part, decimal, no leading zeros ("0" when empty)
//   | number of length digits, "1" to "9"
//   start
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qf {

// Nine length digits at most.
inline constexpr std::size_t maxBlockDataBytes = 999'999'999;

struct BlockHeader {
    // "#", the digit count and up to nine length digits.
    std::array<char, 11> chars{};
    std::uint8_t size = 0;

    std::string_view text() const noexcept { return {chars.data(), size}; }
};

// The header of a block whose data part has byteCount bytes («#10», «#14», «#74000000»);
// nothing when byteCount exceeds maxBlockDataBytes.
std::optional<BlockHeader> makeBlockHeader(std::size_t byteCount) noexcept;

// Copies count elements of elementSize bytes from source to destination. When bigEndian
// is true each element of 2, 4 or 8 bytes has its bytes reversed on the way (this
// machine keeps the least significant byte first); otherwise, and for any other size,
// the bytes are copied as they are. Serves both directions: array memory to block data
// and block data to array memory. The two ranges must not overlap.
void copyBlockElements(std::byte* destination, const std::byte* source, std::size_t count,
                       std::size_t elementSize, bool bigEndian) noexcept;

}  // namespace qf
