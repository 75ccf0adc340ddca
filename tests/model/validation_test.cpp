#include "model/validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "design_time.h"
#include "model/inputs.h"

namespace quendar {
namespace {

const ModelInputs kDesignTime = fixtures::DesignTimeInputs();

struct Refusal {
    const char* name;
    void (*change)(ModelInputs&);
    const char* message;  // the start of the message: the field and its rule
};

TEST(ValidateExperimentInputs, RefusesWhatNoExperimentCanRun) {
    const Refusal refusals[] = {
        {"zero mean", [](ModelInputs& m) { m.meanDemand = 0; }, "E[D] must be greater than 0"},
        {"negative mean", [](ModelInputs& m) { m.meanDemand = -5; }, "E[D] must be greater than 0"},
        {"negative sd", [](ModelInputs& m) { m.sdDemand = -1; }, "s(D) must not be negative"},
        {"tiny sd", [](ModelInputs& m) { m.sdDemand = 1e-3L; }, "s(D) must be 0 or large enough"},
        {"lead time 0", [](ModelInputs& m) { m.leadTime = 0.5L; }, "L must round to"},
        {"lead time 1201", [](ModelInputs& m) { m.leadTime = 1200.6L; }, "L must round to"},
        {"P3 of 1", [](ModelInputs& m) { m.targetP3 = 1; }, "P3 must be below 1"},
        {"negative P3", [](ModelInputs& m) { m.targetP3 = -0.1L; }, "P3 must not be negative"},
        {"negative S", [](ModelInputs& m) { m.baseStockLevel = -3; }, "S must not be negative"},
        {"negative Q", [](ModelInputs& m) { m.orderQuantity = -3; }, "Q must not be negative"},
        {"negative h", [](ModelInputs& m) { m.holdingCost = -1; }, "h must not be negative"},
        {"negative p", [](ModelInputs& m) { m.penaltyCost = -1; }, "p must not be negative"},
        {"infinite S",
         [](ModelInputs& m) { m.baseStockLevel = std::numeric_limits<Real>::infinity(); },
         "S must be a finite number"},
        {"nan mean", [](ModelInputs& m) { m.meanDemand = std::nanl(""); }, "E[D] must be a finite"},
    };
    for (const Refusal& r : refusals) {
        ModelInputs inputs = kDesignTime;
        r.change(inputs);
        const auto message = ValidateExperimentInputs(inputs);
        ASSERT_TRUE(message) << r.name;
        EXPECT_EQ(message->rfind(r.message, 0), 0u) << r.name << ": " << *message;
    }
}

TEST(ValidateExperimentInputs, AcceptsTheEdgesOfTheRules) {
    const Refusal accepted[] = {
        {"design time", [](ModelInputs&) {}, ""},
        {"deterministic", [](ModelInputs& m) { m.sdDemand = 0; }, ""},
        {"lead time 1.5 rounds to 2", [](ModelInputs& m) { m.leadTime = 1.5L; }, ""},
        {"lead time 1200.5 rounds to 1200", [](ModelInputs& m) { m.leadTime = 1200.5L; }, ""},
        {"S, Q, h, p and P3 of 0",
         [](ModelInputs& m) {
             m.baseStockLevel = m.orderQuantity = m.holdingCost = m.penaltyCost = m.targetP3 = 0;
         },
         ""},
        {"P3 just below 1", [](ModelInputs& m) { m.targetP3 = 0.999999L; }, ""},
        {"small but fitting sd", [](ModelInputs& m) { m.sdDemand = 0.01L; }, ""},
    };
    for (const Refusal& r : accepted) {
        ModelInputs inputs = kDesignTime;
        r.change(inputs);
        EXPECT_FALSE(ValidateExperimentInputs(inputs)) << r.name;
    }
}

TEST(ValidateOptimizationInputs, NeedsPositiveHoldingAndNonNegativePenalty) {
    ModelInputs inputs = kDesignTime;
    inputs.targetP3 = 5;  // not read by the optimization
    EXPECT_FALSE(ValidateOptimizationInputs(inputs));
    inputs.holdingCost = 0;
    EXPECT_EQ(ValidateOptimizationInputs(inputs)->rfind("h must be greater than 0", 0), 0u);
    inputs.holdingCost = 1;
    inputs.penaltyCost = -1;
    EXPECT_EQ(ValidateOptimizationInputs(inputs)->rfind("p must not be negative", 0), 0u);
    inputs.penaltyCost = 0;
    EXPECT_FALSE(ValidateOptimizationInputs(inputs));
}

// Both actions refuse a negative cost with the same message, naming the same field.
TEST(ValidateCosts, ExperimentAndOptimizationAgree) {
    const Refusal refusals[] = {
        {"negative h", [](ModelInputs& m) { m.holdingCost = -1; }, "h must not be negative"},
        {"negative p", [](ModelInputs& m) { m.penaltyCost = -2.5L; }, "p must not be negative"},
        {"infinite h",
         [](ModelInputs& m) { m.holdingCost = std::numeric_limits<Real>::infinity(); },
         "h must be a finite number"},
    };
    for (const Refusal& r : refusals) {
        ModelInputs inputs = kDesignTime;
        r.change(inputs);
        const auto experiment = RefuseExperimentInputs(inputs);
        const auto optimization = RefuseOptimizationInputs(inputs);
        ASSERT_TRUE(experiment && optimization) << r.name;
        EXPECT_EQ(experiment->message, optimization->message) << r.name;
        EXPECT_EQ(experiment->field, optimization->field) << r.name;
        EXPECT_EQ(experiment->message.rfind(r.message, 0), 0u) << experiment->message;
    }
}

TEST(RefuseFieldText, QuotesTextThatIsNotWhollyANumber) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {{"abc", true},  {"", true},     {"1,5", true},  {"12abc", true},
                 {"-1,5", true}, {" ", true},    {"2.5", false}, {" 7 ", false},
                 {"-5", false},  {"1e3", false}, {".5", false},  {"1e", true}};
    for (const auto& c : cases) {
        const auto refusal = RefuseFieldText(InputField::SdDemand, c.text);
        EXPECT_EQ(refusal.has_value(), c.refused) << '"' << c.text << '"';
        if (refusal) {
            EXPECT_EQ(refusal->field, InputField::SdDemand);
            EXPECT_EQ(refusal->message,
                      std::string("s(D) must be a number (it reads \"") + c.text + "\").");
        } else {
            EXPECT_EQ(*ReadWholeNumber(c.text), ReadNumber(c.text)) << c.text;
        }
    }
}

TEST(ValidateSimulationSpeed, NeedsAPositiveSpeed) {
    EXPECT_FALSE(ValidateSimulationSpeed(1));
    EXPECT_FALSE(ValidateSimulationSpeed(0.001L));
    EXPECT_TRUE(ValidateSimulationSpeed(0));
    EXPECT_TRUE(ValidateSimulationSpeed(-2));
    EXPECT_TRUE(ValidateSimulationSpeed(std::numeric_limits<Real>::infinity()));
}

}  // namespace
}  // namespace quendar
