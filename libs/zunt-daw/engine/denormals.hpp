#pragma once
// Denormal numbers flushed to zero in the audio paths. A reverb or filter tail fading out after
// the sound stops passes through numbers so small that the processor takes a slow path for each
// (ten to a hundred times a normal operation): minutes of silence after a loud burst cost more
// than noise. Flushed, such a tail reaches zero instead, far below anything audible. The guard sets
// the processor's flags on the thread that makes it and puts the thread's own back when it goes,
// so a script thread that renders a bounce keeps its arithmetic afterwards; the engine's render
// and its pool tasks each hold one while they run.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zunt::daw::detail {

class DenormalsFlushed {
  public:
#if defined(__SSE__)
    DenormalsFlushed() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalsFlushed() { _mm_setcsr(saved_); }
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

  private:
#if defined(__SSE__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

}  // namespace zunt::daw::detail
