/*
 * Checks the rounding of record counts with one parameterised test, fed lengths on and around the
 * ties and at the top of the allowed range.
 */
#include "driver/record_count.hpp"

#include <gtest/gtest.h>

namespace squash::driver {
namespace {

struct CountCase {
  std::int64_t length;
  std::int64_t count;

  // GoogleTest finds this through the argument's type and names a case by its length instead of
  // dumping its bytes.
  friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.length << " bytes"; }
};

class RecordCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(RecordCountTest, RoundsToNearestWithHalvesToEven) {
  EXPECT_EQ(record_count_for_length(GetParam().length), GetParam().count)
      << "length " << GetParam().length;
}

// The last pair straddles the limit: 2'621'399 is 32'767 * 80 + 39, just under the tie, and one
// byte more takes the odd 32'767 up to 32'768.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, RecordCountTest,
    testing::Values(CountCase{0, 0}, CountCase{39, 0}, CountCase{40, 0},  // q = 0 even: tie stays
                    CountCase{41, 1}, CountCase{79, 1}, CountCase{80, 1}, CountCase{119, 1},
                    CountCase{120, 2},  // q = 1 odd: tie goes up
                    CountCase{159, 2}, CountCase{160, 2}, CountCase{199, 2},
                    CountCase{200, 2},  // q = 2 even: tie stays
                    CountCase{201, 3}, CountCase{239, 3}, CountCase{240, 3},
                    CountCase{280, 4},  // q = 3 odd: tie goes up
                    CountCase{2'621'399, 32'767}, CountCase{2'621'400, 32'768}));

}  // namespace
}  // namespace squash::driver
