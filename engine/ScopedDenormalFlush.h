#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace Kordo::Engine
{
/** Flushes denormals to zero for its lifetime, as juce::ScopedNoDenormals does (the same two
    control bits, the previous mode restored at the end), written inline: the framework's form
    calls out to read and write the control register, which a 1-sample host block pays for in
    every call. Where the mode is already on (a module inside the processor's block) the register
    is left alone, since writing it costs more than reading it. */
class ScopedDenormalFlush
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    ScopedDenormalFlush() noexcept : before(_mm_getcsr())
    {
        if ((before & flushBits) != flushBits)
            _mm_setcsr(before | flushBits);
    }

    ~ScopedDenormalFlush()
    {
        if ((before & flushBits) != flushBits)
            _mm_setcsr(before);
    }

private:
    static constexpr unsigned int flushBits = 0x8040; // flush-to-zero and denormals-are-zero
    const unsigned int before;
#else
private:
    const juce::ScopedNoDenormals noDenormals;
#endif

public:
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;
};
} // namespace Kordo::Engine
