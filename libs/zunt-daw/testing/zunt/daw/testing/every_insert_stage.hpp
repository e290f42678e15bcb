/*
 * Holds one compile-time set of insert parameters, a single object shared by all the sources that
 * include it, so changing a value here changes the settings for each of its users at once.
 */
#pragma once
// Test and benchmark settings of the zone insert processor with every stage on.

#include "dsp/insert.hpp"

namespace zunt::daw::testing {

// The designated initialisers must follow the order in which InsertParams declares its members, or
// this won't compile. A member left out silently takes its default, so a stage added there needs a
// value here too. Each value lies strictly between 0 and 1, so none sits at either end.
inline constexpr dsp::InsertParams kEveryInsertStage = {.filter = 0.9f,
                                                        .cutoff = 0.6f,
                                                        .reso = 0.4f,
                                                        .drive = 0.3f,
                                                        .crush = 0.2f,
                                                        .rate = 0.1f,
                                                        .punch = 0.8f,
                                                        .squash = 0.4f,
                                                        .echo = 0.5f,
                                                        .time = 0.2f,
                                                        .fb = 0.5f,
                                                        .verb = 0.5f,
                                                        .size = 0.6f,
                                                        .widen = 0.8f};

}  // namespace zunt::daw::testing
