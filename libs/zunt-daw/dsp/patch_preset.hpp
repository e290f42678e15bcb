#pragma once
// One built-in preset of an instrument's embedded bank: its name and the (parameter, value) pairs
// its patch text sets, in text order. The instruments that keep their banks as patch text read
// them into these once per process, on first use.

#include <string>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

struct PatchPreset {
    std::string name;
    std::vector<SavedParam> pairs;
};

}  // namespace zunt::daw::dsp
