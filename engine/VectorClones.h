#pragma once

/** VARN_VECTOR_CLONES before a function builds it twice, for the baseline instruction set and for
    processors with eight-lane vectors and fused multiply-adds (x86-64-v3), and the loader picks
    the one the processor runs. The sanitizer builds keep one build: their run-time would meet the
    picking code before it has started. VARN_INLINE_INTO_CLONES makes a helper part of each build
    of its caller, so that it is built for that processor too. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VARN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
 #define VARN_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VARN_VECTOR_CLONES
 #define VARN_WIDE_VECTOR_CLONES
#endif

#if defined(__GNUC__)
 #define VARN_INLINE_INTO_CLONES __attribute__((always_inline)) inline
#else
 #define VARN_INLINE_INTO_CLONES inline
#endif
