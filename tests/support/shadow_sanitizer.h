// Whether the program runs under the address or the thread sanitizer, whose
// shadow memory needs address space of its own (which a limit on the address
// space takes away) and commits memory as blocks come and go
// (AddressSanitizer marks freed memory in its shadow; ThreadSanitizer's
// allocator writes the zeros of a large calloc itself instead of taking fresh
// pages).
#pragma once

namespace qf::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kShadowSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kShadowSanitizer = true;
#else
inline constexpr bool kShadowSanitizer = false;
#endif
#else
inline constexpr bool kShadowSanitizer = false;
#endif

}  // namespace qf::test
