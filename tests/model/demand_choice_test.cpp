/*
 * Tests how demand is chosen: reading observations from text, and refusing distributions that do
 * not fit their mean and spread. Parsing yields either observations or an error that names the
 * line, and the tests check both sides. The validation tests build inputs of a given kind, let
 * CompleteDemandInputs fill in what follows from that kind, and then ask the experiment's or the
 * optimization's check for a refusal.
 */
#include "model/demand_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "design_time.h"
#include "model/inputs.h"
#include "model/validation.h"

namespace quendar {
namespace {

// A text is either a bare list of numbers or a table whose header names a "demand" column; other
// columns may hold anything. Quotes around a header name or a number are taken off, as the last
// case shows.
TEST(ParseObservations, ReadsOneNumberALineOrACsvColumn) {
    const struct {
        const char* text;
        std::vector<Real> values;
    } cases[] = {
        {"3\n5\n0\n", {3, 5, 0}},
        {"3\n\n 5 \r\n0", {3, 5, 0}},  // blank lines, blanks, CRLF, no last line break
        {"week,demand,note\n1,3,a\n2, 5.5 ,b\n\n3,0,\n", {3, 5.5L, 0}},
        {"demand\n7\n1e1\n", {7, 10}},
        {"\"week\",\"demand\"\n1,\"2\"\n", {2}},
    };
    for (const auto& c : cases) {
        const ObservationsReading reading = ParseObservations(c.text);
        // ASSERT stops the test here, because the next line dereferences the observations.
        ASSERT_TRUE(reading.observations) << c.text << ": " << reading.error;
        EXPECT_EQ(reading.observations->values, c.values) << c.text;
    }
    // The mean is 12 / 4 = 3. The squared deviations 4, 1, 0 and 9 sum to 14, and 14 / 4 = 3.5, so
    // the variance divides by the number of observations and not by one less.
    const Observations o = *ParseObservations("1\n2\n3\n6\n").observations;
    EXPECT_EQ(o.mean, 3);
    EXPECT_EQ(o.sd, std::sqrt(3.5L));
    EXPECT_TRUE(o.whole);
    // One value with a fraction is enough to make the observations not whole.
    EXPECT_FALSE(ParseObservations("1\n2.5\n").observations->whole);
}

TEST(ParseObservations, RefusesABadLineWithItsNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"3\n5\nlots\n", "line 3: \"lots\" is not a number"},
        {"3\n-1\n", "line 2: \"-1\" is negative"},
        {"3\n1e99999\n", "line 2: \"1e99999\" is not a finite number"},
        {"week,sales\n1,2\n", "line 1: the header names no column \"demand\""},
        {"week,demand\n1,2\n2\n", "line 3: \"\" is not a number"},
        {"1\n2,3\n", "line 2: one number a line"},
        {"\n\n", "there are no observations"},
        {"", "there are no observations"},
    };
    for (const auto& c : cases) {
        const ObservationsReading reading = ParseObservations(c.text);
        EXPECT_FALSE(reading.observations) << c.text;
        // Only a part of the message is compared, so its wording around that part may change.
        EXPECT_NE(reading.error.find(c.error), std::string::npos)
            << c.text << ": " << reading.error;
    }
    // A file that cannot be opened is reported through the same error text as a bad line.
    EXPECT_NE(ReadObservationsFile("/nonexistent/demand.csv").error.find("Cannot open"),
              std::string::npos);
}

// Builds inputs of one demand kind on top of the design-time values. CompleteDemandInputs comes
// last because it works from the kind and the moments set before it.
ModelInputs Inputs(DemandKind kind, Real mean, Real sd, Real leadTime) {
    ModelInputs inputs = fixtures::DesignTimeInputsWith(sd, leadTime);
    inputs.meanDemand = mean;
    inputs.demand.kind = kind;
    CompleteDemandInputs(inputs);
    return inputs;
}

// Each distribution refuses what it cannot be, and says which fits instead; the lead times whose
// fixed-P3 orders would take too long are refused with the longest that does not.
TEST(ValidateDemand, EachDistributionRefusesWhatItCannotBe) {
    // The flag picks the check, as the optimization has limits the experiment lacks: Poisson
    // demand of mean 5 over 60 periods is refused by the first and accepted by the second. A
    // negative binomial needs a variance above its mean, so mean 4 with s(D) 2, a variance of
    // exactly 4, is refused. Mean 5 with variance 30 = 5 + 5 * 5 is the geometric case.
    const struct {
        const char* name;
        ModelInputs inputs;
        bool optimization;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Poisson of mean 5", Inputs(DemandKind::Poisson, 5, 0, 4), true, nullptr},
        {"Poisson of mean 0", Inputs(DemandKind::Poisson, 0, 0, 4), false,
         "E[D] must be greater than 0"},
        {"negative binomial, s(D)^2 = E[D]", Inputs(DemandKind::NegativeBinomial, 4, 2, 2), false,
         "s(D) must be greater than the root of E[D], 2, for negative binomial demand"},
        {"negative binomial, less spread", Inputs(DemandKind::NegativeBinomial, 4, 1, 2), false,
         "choose poisson, for less the two-moment fit"},
        {"geometric of mean 5", Inputs(DemandKind::NegativeBinomial, 5, std::sqrt(30.0L), 4), true,
         nullptr},
        {"negative binomial, a long tail", Inputs(DemandKind::NegativeBinomial, 1, 1e4, 1), false,
         "would hold more than 1000000 counts"},
        {"Poisson of mean 5 over 60 periods", Inputs(DemandKind::Poisson, 5, 0, 60), true,
         "L must be at most 17 for Poisson demand of E[D] 5"},
        {"Poisson of mean 5 over 60 periods, the experiment", Inputs(DemandKind::Poisson, 5, 0, 60),
         false, nullptr},
        {"Poisson of mean 3000", Inputs(DemandKind::Poisson, 3000, 0, 1), false,
         "E[D] is too large for Poisson demand at any lead time"},
    };
    for (const auto& c : cases) {
        const auto refusal =
            c.optimization ? RefuseOptimizationInputs(c.inputs) : RefuseExperimentInputs(c.inputs);
        if (!c.message) {
            // The message is streamed only when the expectation fails, that is, when there is a
            // refusal to dereference.
            EXPECT_FALSE(refusal) << c.name << ": " << refusal->message;
            continue;
        }
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_NE(refusal->message.find(c.message), std::string::npos)
            << c.name << ": " << refusal->message;
    }
}

// Walks one set of inputs from no observations, through observations that are all 0, to usable
// ones.
TEST(ValidateDemand, ObservedDemandNeedsObservationsThatAreNotAllZero) {
    ModelInputs inputs = fixtures::DesignTimeInputs();
    inputs.demand.kind = DemandKind::Empirical;
    EXPECT_NE(RefuseExperimentInputs(inputs)->message.find("needs a file of observations"),
              std::string::npos);
    inputs.demand.observations = std::make_shared<const Observations>(MakeObservations({0, 0}));
    // Has to run again after each change of observations, or the mean and s(D) would still be
    // those of the earlier ones.
    CompleteDemandInputs(inputs);
    EXPECT_NE(RefuseExperimentInputs(inputs)->message.find("must not be 0 in every period"),
              std::string::npos);
    inputs.demand.observations = std::make_shared<const Observations>(MakeObservations({0, 4}));
    CompleteDemandInputs(inputs);
    EXPECT_FALSE(RefuseOptimizationInputs(inputs));
    // The observations 0 and 4 have mean 2, and each lies 2 away from it, so s(D) is 2 as well.
    EXPECT_EQ(inputs.meanDemand, 2);
    EXPECT_EQ(inputs.sdDemand, 2);
}

}  // namespace
}  // namespace quendar
