// Included before every C++ file of the web build.
#pragma once
// libxmp's header includes emscripten.h inside its extern "C" block, where
// the C++ templates of em_asm.h cannot stand: included here first, its
// include guard keeps it out of there.
#include <emscripten.h>

// Emscripten's C++ library has C++20's <bit> without std::bit_cast.
#include <bit>
#include <cstring>
#include <type_traits>
#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
