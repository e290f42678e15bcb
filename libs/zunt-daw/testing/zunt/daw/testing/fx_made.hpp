#pragma once
// Test helper: an effect slot made by the factory with its defaults, beside its effect as the
// concrete type, for the effects' own tests and benchmarks.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::testing {

template <class E>
struct FxMade {
    FxSlot slot;
    E& fx;
};

template <class E>
FxMade<E> fx_made(std::string_view name, float rate) {
    std::optional<FxSlot> slot = fx_create(name, rate);
    EXPECT_TRUE(slot.has_value()) << name;
    E* fx = slot ? dynamic_cast<E*>(slot->effect.get()) : nullptr;
    if (!fx) throw std::logic_error("no such effect");
    return {std::move(*slot), *fx};
}

}  // namespace zunt::daw::testing
