#pragma once

#include <QCoreApplication>
#include <array>
#include <memory>
#include <optional>

#include "common/real.h"
#include "model/input_fields.h"
#include "model/inputs.h"
#include "model/scenario.h"
#include "model/validation.h"

class QLineEdit;
class QWidget;

namespace quendar {

class DemandInput;
class PolicyTable;

// The window's input fields: E[D], s(D), L, h and p, the policies' parameters (the policy table's
// fields) and the automatic run's length and speed. Reads them for the core, each action the
// fields it needs, or gives the refusal of the first field whose text is not wholly a number or
// whose value the core refuses.
class WindowInputs {
    Q_DECLARE_TR_FUNCTIONS(WindowInputs)

  public:
    // Makes the fields of its own, without a parent: the order in which the window puts them into
    // its layouts is their tab order.
    explicit WindowInputs(PolicyTable* table);
    ~WindowInputs();

    // E[D], s(D) and L beside h and p, each with its label, in a box of their own.
    QWidget* buildModelBox() const;

    QLineEdit* field(InputField field) const;
    // E[D], s(D), L, h and p: the model inputs outside the policy table.
    std::array<QLineEdit*, 5> demandAndCostFields() const {
        return {meanDemandEdit, sdDemandEdit, leadTimeEdit, holdingCostEdit, penaltyCostEdit};
    }

    std::optional<InputRefusal> readOptimizationInputs(ModelInputs& inputs) const;
    std::optional<InputRefusal> readExperimentInputs(ModelInputs& inputs) const;
    // The automatic run's length and speed, the speed checked as the run's pace needs it.
    std::optional<InputRefusal> readRunInputs(Real& length, Real& speed) const;

    // The demand's distribution beside E[D] and s(D).
    DemandInput* demand() const { return demandInput.get(); }

    // The texts of every field, as a scenario file holds them, with the demand's distribution; a
    // scenario's texts and distribution into the fields.
    ScenarioTexts texts() const;
    void showTexts(const ScenarioTexts& scenario);

    // Every input field, the policy table's included.
    void setEnabled(bool enabled);

  private:
    std::optional<InputRefusal> read(InputField field, Real& value) const;

    PolicyTable* table;
    QLineEdit* meanDemandEdit;   // Edit1
    QLineEdit* sdDemandEdit;     // Edit2
    QLineEdit* leadTimeEdit;     // Edit3
    QLineEdit* holdingCostEdit;  // Edit9
    QLineEdit* penaltyCostEdit;  // Edit10
    QLineEdit* lengthEdit;       // Edit33
    QLineEdit* speedEdit;        // Edit34
    std::unique_ptr<DemandInput> demandInput;
};

}  // namespace quendar
