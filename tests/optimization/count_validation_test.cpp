#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "design_time.h"
#include "model/validation.h"
#include "optimization/cost_grid.h"
#include "optimization/replications.h"

namespace quendar {
namespace {

struct CountCase {
    const char* name;
    Real sd;              // s(D) of the design-time inputs
    Real count;           // as typed
    const char* message;  // the whole message; nullptr: accepted
};

// The replications are whole numbers from 2 to 1000 whose streams fit the generator's cycle for
// the inputs' demand: 327 for the design-time demand, whose runs draw up to 102000 uniforms from
// each stream; none for a demand with thousands of phases a draw; any number without variance.
TEST(ValidateReplications, NeedsAWholeCountWhoseStreamsFit) {
    const CountCase table[] = {
        {"design time", 100, 20, nullptr},
        {"the most that fit", 100, 327, nullptr},
        {"two", 100, 2, nullptr},
        {"deterministic demand, the most", 0, 1000, nullptr},
        {"one", 100, 1, "Replications must be a whole number from 2 to 1000 (it reads 1)."},
        {"a fraction", 100, 2.5L,
         "Replications must be a whole number from 2 to 1000 (it reads 2.5)."},
        {"too many", 0, 1001,
         "Replications must be a whole number from 2 to 1000 (it reads 1001)."},
        {"infinite", 100, std::numeric_limits<Real>::infinity(),
         "Replications must be a finite number (it reads inf)."},
        {"one more than fit", 100, 328,
         "Replications must be at most 327 for these inputs (it reads 328): the runs of each "
         "replication draw up to 102000 uniforms to pick the demand's branches and 102000 for "
         "its exponential phases, and the random generator's cycle of 67099546 states holds no "
         "more beside the optimization's own draws without reusing one."},
        // (100 / 3)^2 = 1111 phases a draw, 1112 on the longer branch.
        {"no room", 3, 2,
         "Replications are not possible for these inputs (it reads 2): a run draws up to 102000 "
         "uniforms to pick the demand's branches and 113424000 for its exponential phases, and "
         "the random generator's cycle of 67099546 states holds fewer than 2 such replications "
         "beside the optimization's own draws."},
    };
    for (const CountCase& c : table) {
        const auto message = ValidateReplications(fixtures::DesignTimeInputsWith(c.sd, 4), c.count);
        if (!c.message) {
            EXPECT_FALSE(message) << c.name << ": " << *message;
        } else {
            ASSERT_TRUE(message) << c.name;
            EXPECT_EQ(*message, c.message) << c.name;
        }
    }
}

TEST(ValidateGridIntervals, NeedsAWholeNumberFrom2To1000) {
    const struct {
        Real count;
        bool accepted;
    } table[] = {{2, true},     {40, true},    {1000, true},
                 {1, false},    {0, false},    {-4, false},
                 {2.5L, false}, {1001, false}, {std::numeric_limits<Real>::quiet_NaN(), false}};
    for (const auto& row : table) {
        const auto message = ValidateGridIntervals(row.count);
        EXPECT_EQ(!message, row.accepted) << static_cast<double>(row.count);
        if (message && std::isfinite(row.count)) {
            EXPECT_EQ(message->rfind("Grid intervals must be a whole number from 2 to 1000 (it "
                                     "reads ",
                                     0),
                      0u)
                << *message;
        }
    }
}

TEST(RefuseCountText, QuotesTextThatIsNotWhollyANumber) {
    EXPECT_FALSE(RefuseCountText("Replications", " 20 "));
    EXPECT_FALSE(RefuseCountText("Replications", "2e1"));
    EXPECT_EQ(RefuseCountText("Replications", "20 runs"),
              "Replications must be a number (it reads \"20 runs\").");
    EXPECT_EQ(RefuseCountText("Grid intervals", ""),
              "Grid intervals must be a number (it reads \"\").");
}

}  // namespace
}  // namespace quendar
