#pragma once
// Denormal numbers cost some processors a hundred normal operations, and decaying tails (filter
// states, delay lines, followers) run into them. While a `FlushDenormals` lives, the thread reads
// and writes them as zero; it puts the thread's mode back when it goes. The render thread runs so
// throughout (audio_output.cpp); an instrument's render takes one for offline renders, so that
// its sound is the same on either thread.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zunt::daw::dsp {

class FlushDenormals {
  public:
#if defined(__SSE__)
    FlushDenormals() : saved_(_mm_getcsr()) {
        if ((saved_ & kModes) != kModes) _mm_setcsr(saved_ | kModes);
    }
    ~FlushDenormals() {
        if ((saved_ & kModes) != kModes) _mm_setcsr(saved_);
    }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

  private:
    static constexpr unsigned kModes = 0x8040;  // flush to zero, denormals are zero
    unsigned saved_ = 0;
};

}  // namespace zunt::daw::dsp
