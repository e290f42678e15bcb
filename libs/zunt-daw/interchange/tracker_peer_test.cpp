// The tracker readers beside an independent reader: libopenmpt, opened at run time (the test
// skips where the library is missing; nothing of it is linked into the program). For every
// fixture both must agree on the pattern count and each pattern's rows, the instruments (its
// samples for MOD and S3M, where each sample is an instrument here), and cell by cell on the
// channels we keep (an S3M through its channel map): notes (its note minus 1 is our key in every
// format, an S3M's middle C 0x40 key 60 as a MOD's period 428; its cut and off our cut and off),
// instrument numbers, and volumes set by the volume column. The one difference is a cell naming a
// missing instrument, which it silences.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_module.hpp"
#include "tracker_openmpt.hpp"

namespace zunt::daw {
namespace {

TEST(TrackerPeer, LibopenmptAgreesCellByCell) {
    const testing::Openmpt lib;
    if (!lib.ready()) GTEST_SKIP() << "libopenmpt is not installed";
    const std::vector<testing::PeerFixture> fixtures = {
        {"mod", testing::fixture_mod(), {0, 1, 2, 3}, true},
        {"s3m", testing::fixture_s3m(), {0, 1, 2, 3}, true},
        {"xm", testing::fixture_xm(), {0, 1, 2, 3}},
        {"it", testing::fixture_it(false), {0, 1, 2}},
        {"it compressed", testing::fixture_it(true), {0, 1, 2}},
    };
    for (const testing::PeerFixture& f : fixtures) testing::expect_libopenmpt_agrees(lib, f);
}

}  // namespace
}  // namespace zunt::daw
