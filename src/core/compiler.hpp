#pragma once
// What the compilers tell or take in their own ways, said once for every file: whether
// the SSE2 paths are built (GCC and clang define __SSE2__; MSVC defines _M_X64 on every
// processor it builds x64 code for, all of which have SSE2), and a function that must be
// inlined. Used with #if, so that -Wundef makes a file that forgot this header an error.

#if defined(__SSE2__) || defined(_M_X64)
#define SQUASH_SSE2 1
#else
#define SQUASH_SSE2 0
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define SQUASH_ALWAYS_INLINE __forceinline
#else
#define SQUASH_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif
