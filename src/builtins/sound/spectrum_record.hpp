#pragma once
// The run's spectrum analyser, shared by every builtin that feeds or reads it (the fft_ family,
// the microphone's and the music track's spectra). Made on the first of them, so a run that never
// asks for a spectrum never plans a transform; the bands that fft_bands last returned are kept
// beside the procedural textures (`TextureRecord::band_scratch`), where the band texture reads
// them.

#include "runtime/interp.hpp"
#include "zunt/music/spectrum.hpp"

namespace zunt {

struct SpectrumRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Spectrum;
    music::SpectrumAnalyzer analyzer;  // 2,048 zero samples and 1,024 zero bins at start
};

inline music::SpectrumAnalyzer& spectrum_of(Interp& st) {
    return record_of<SpectrumRecord>(st).analyzer;
}

}  // namespace zunt
