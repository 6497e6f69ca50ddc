#include "output/block_bytes.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace qf {
namespace {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);
constexpr bool machineIsBigEndian = std::endian::native == std::endian::big;

// One load, one byte swap, one store per element, with no call in the loop body: the
// compiler turns this into byte shuffles of whole vectors where the processor has them
// (SSSE3 and later). Plain x86-64 has no byte shuffle; there the loop stays one bswap
// per element, which still keeps up with memory for large arrays. The clones let the
// loader pick the widest variant the machine supports (ELF loaders only: they resolve
// the choice when the module is loaded); the build turns them off where a load-time
// resolver cannot run (QF_TARGET_CLONES, chosen by the preset).
#if QF_TARGET_CLONES && defined(__x86_64__) && defined(__ELF__) && \
    (defined(__GNUC__) || defined(__clang__))
#define QF_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define QF_VECTOR_CLONES
#endif

template <class Word>
inline void copyReversed(std::byte* __restrict destination, const std::byte* __restrict source,
                         std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        Word w;
        std::memcpy(&w, source + i * sizeof(Word), sizeof(Word));
        if constexpr (sizeof(Word) == 2) {
            w = __builtin_bswap16(w);
        } else if constexpr (sizeof(Word) == 4) {
            w = __builtin_bswap32(w);
        } else {
            w = __builtin_bswap64(w);
        }
        std::memcpy(destination + i * sizeof(Word), &w, sizeof(Word));
    }
}

}  // namespace

// External linkage: GCC drops the clones of a function it can see is local.
namespace detail {

QF_VECTOR_CLONES void copyReversed2(std::byte* destination, const std::byte* source,
                                    std::size_t count) noexcept {
    copyReversed<std::uint16_t>(destination, source, count);
}
QF_VECTOR_CLONES void copyReversed4(std::byte* destination, const std::byte* source,
                                    std::size_t count) noexcept {
    copyReversed<std::uint32_t>(destination, source, count);
}
QF_VECTOR_CLONES void copyReversed8(std::byte* destination, const std::byte* source,
                                    std::size_t count) noexcept {
    copyReversed<std::uint64_t>(destination, source, count);
}

}  // namespace detail

std::optional<BlockHeader> makeBlockHeader(std::size_t byteCount) noexcept {
    if (byteCount > maxBlockDataBytes) return std::nullopt;
    BlockHeader header;
    char* const digits = header.chars.data() + 2;
    char* const end =
        std::to_chars(digits, header.chars.data() + header.chars.size(), byteCount).ptr;
    header.chars[0] = '#';
    header.chars[1] = static_cast<char>('0' + (end - digits));
    header.size = static_cast<std::uint8_t>(end - header.chars.data());
    return header;
}

void copyBlockElements(std::byte* destination, const std::byte* source, std::size_t count,
                       std::size_t elementSize, bool bigEndian) noexcept {
    if (bigEndian != machineIsBigEndian) {
        switch (elementSize) {
            case 2:
                return detail::copyReversed2(destination, source, count);
            case 4:
                return detail::copyReversed4(destination, source, count);
            case 8:
                return detail::copyReversed8(destination, source, count);
            default:
                break;
        }
    }
    if (count != 0) std::memcpy(destination, source, count * elementSize);
}

}  // namespace qf
