#pragma once
// What the compilers tell or take in their own ways, said once for every file: whether
// the SSE2 paths are built (GCC and clang define __SSE2__; MSVC defines _M_X64 on every
// processor it builds x64 code for, all of which have SSE2), whether AVX2 paths are, and
// a function that must be inlined. Used with #if, so that -Wundef makes a file that forgot this
// header an error.

#if defined(__SSE2__) || defined(_M_X64)
#define SQUASH_SSE2 1
#else
#define SQUASH_SSE2 0
#endif

// Whether AVX2 paths are built beside the SSE2 ones, to be chosen at run time where the
// processor has AVX2: on x86-64 by GCC and clang, which build one function for a
// processor the rest of the program does not ask for (the target attribute).
#if defined(__x86_64__) && defined(__GNUC__)
#define SQUASH_AVX2 1
#else
#define SQUASH_AVX2 0
#endif

#if SQUASH_AVX2
namespace squash::core {
// Whether the processor running the program has AVX2, and the system keeps its registers.
// May be asked as the program starts, before the runtime has looked at the processor.
inline bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
}  // namespace squash::core
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define SQUASH_ALWAYS_INLINE __forceinline
#else
#define SQUASH_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif
