// The drum words of the percussion guess, one per line, in the order they are tried ("bass drum"
// and "wood block" also without their blank).
#include <array>
#include <span>
#include <string_view>

#include "drum_names.hpp"

namespace zunt::daw {

namespace {

// clang-format off
constexpr std::array<std::string_view, 27> kDrumWords = {
    "kick",
    "bass drum",
    "bassdrum",
    "snare",
    "hat",
    "cymbal",
    "crash",
    "ride",
    "splash",
    "tom",
    "clap",
    "rim",
    "cowbell",
    "conga",
    "bongo",
    "wood block",
    "woodblock",
    "tambourine",
    "shaker",
    "perc",
    "drum",
    "cabasa",
    "claves",
    "triangle",
    "agogo",
    "timbale",
    "stick",
};
// clang-format on

}  // namespace

std::span<const std::string_view> drum_words() {
    return kDrumWords;
}

}  // namespace zunt::daw
