#pragma once

namespace orvanta::test {

// Whether this executable is built with AddressSanitizer (ORVANTA_SANITIZE=address,…). Its
// allocator replaces the C library's: a test that measures what the C library's allocator keeps
// or gives back would measure ASan's instead, and skips itself there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

} // namespace orvanta::test
