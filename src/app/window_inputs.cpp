#include "app/window_inputs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/controls.h"
#include "app/demand_input.h"
#include "app/policy_table.h"
#include "common/number_text.h"

namespace quendar {
namespace {

QString DesignTimeText(InputField field) {
    return QString::fromLatin1(FieldInfo(field).designTimeText);
}

}  // namespace

WindowInputs::WindowInputs(PolicyTable* table)
    : table(table),
      meanDemandEdit(
          MakeField(1, DesignTimeText(InputField::MeanDemand), tr("E[D]: in items per period"))),
      sdDemandEdit(
          MakeField(2, DesignTimeText(InputField::SdDemand), tr("s(D): in items per period"))),
      leadTimeEdit(MakeField(3, DesignTimeText(InputField::LeadTime),
                             tr("L: in periods, rounded to a whole number from 1 to 1200"))),
      holdingCostEdit(MakeField(9, DesignTimeText(InputField::HoldingCost),
                                tr("h: cost per item on stock at the end of a period"))),
      penaltyCostEdit(MakeField(10, DesignTimeText(InputField::PenaltyCost),
                                tr("p: cost per item of lost demand"))),
      lengthEdit(MakeField(33, DesignTimeText(InputField::SimulationLength),
                           tr("Periods the automatic simulation covers, rounded up, at least 1"))),
      speedEdit(MakeField(34, DesignTimeText(InputField::SimulationSpeed),
                          tr("Periods per quarter second: the pause after each period is "
                             "250 ms divided by the speed"))),
      demandInput(std::make_unique<DemandInput>(meanDemandEdit, sdDemandEdit)) {}

WindowInputs::~WindowInputs() = default;

QWidget* WindowInputs::buildModelBox() const {
    auto* box = new QGroupBox;
    auto* column = new QVBoxLayout(box);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    grid->setHorizontalSpacing(8);
    grid->addWidget(MakeLabel(1, tr("E[D]"), tr("Average demand per review period")), 0, 0);
    grid->addWidget(meanDemandEdit, 0, 1);
    grid->addWidget(MakeLabel(2, tr("s(D)"), tr("Standard deviation demand per review period")), 1,
                    0);
    grid->addWidget(sdDemandEdit, 1, 1);
    grid->addWidget(MakeLabel(3, tr("L"), tr("Lead time in review periods")), 2, 0);
    grid->addWidget(leadTimeEdit, 2, 1);
    grid->addItem(new QSpacerItem(10, 0), 0, 2);
    grid->addWidget(MakeLabel(4, tr("h"), tr("Holding cost per item on stock at end of period")), 0,
                    3);
    grid->addWidget(holdingCostEdit, 0, 4);
    grid->addWidget(MakeLabel(5, tr("p"), tr("Penalty cost per item lost")), 1, 3);
    grid->addWidget(penaltyCostEdit, 1, 4);
    // Below the fields, across the box, as wide as they are: a label beside it would widen the
    // column of E[D], s(D) and L.
    column->addWidget(demandInput->selector());
    column->addWidget(demandInput->summary());
    column->addStretch(1);
    return box;
}

QLineEdit* WindowInputs::field(InputField field) const {
    for (const PolicyInfo& policy : kPolicyTable)
        if (policy.parameterField == field) return table->parameterField(policy.kind);
    switch (field) {
        case InputField::MeanDemand:
            return meanDemandEdit;
        case InputField::SdDemand:
            return sdDemandEdit;
        case InputField::LeadTime:
            return leadTimeEdit;
        case InputField::HoldingCost:
            return holdingCostEdit;
        case InputField::PenaltyCost:
            return penaltyCostEdit;
        case InputField::SimulationLength:
            return lengthEdit;
        case InputField::SimulationSpeed:
            return speedEdit;
        default:  // a policy's parameter, in the policy table
            break;
    }
    return meanDemandEdit;
}

std::optional<InputRefusal> WindowInputs::read(InputField field, Real& value) const {
    const std::string text = this->field(field)->text().toStdString();
    if (auto refusal = RefuseFieldText(field, text)) return refusal;
    value = ReadNumber(text);
    return std::nullopt;
}

std::optional<InputRefusal> WindowInputs::readOptimizationInputs(ModelInputs& inputs) const {
    for (InputField field : kOptimizationFields)
        if (auto refusal = read(field, inputs.*FieldInfo(field).member)) return refusal;
    inputs.demand = demandInput->choice();
    CompleteDemandInputs(inputs);
    return std::nullopt;
}

// The optimization's fields first, then the policies' parameters, as the table lists them.
std::optional<InputRefusal> WindowInputs::readExperimentInputs(ModelInputs& inputs) const {
    for (InputField field : kModelFields)
        if (auto refusal = read(field, inputs.*FieldInfo(field).member)) return refusal;
    inputs.demand = demandInput->choice();
    CompleteDemandInputs(inputs);
    return RefuseExperimentInputs(inputs);
}

std::optional<InputRefusal> WindowInputs::readRunInputs(Real& length, Real& speed) const {
    if (auto refusal = read(InputField::SimulationLength, length)) return refusal;
    if (auto refusal = read(InputField::SimulationSpeed, speed)) return refusal;
    return RefuseSimulationSpeed(speed);
}

ScenarioTexts WindowInputs::texts() const {
    ScenarioTexts scenario;
    for (const InputFieldInfo& info : kInputFields)
        scenario[info.field] = field(info.field)->text().toStdString();
    scenario.demand = demandInput->choice();
    return scenario;
}

void WindowInputs::showTexts(const ScenarioTexts& scenario) {
    for (const InputFieldInfo& info : kInputFields)
        field(info.field)->setText(FromStd(scenario[info.field]));
    demandInput->show(scenario.demand);
}

void WindowInputs::setEnabled(bool enabled) {
    for (QLineEdit* f : demandAndCostFields()) f->setEnabled(enabled);
    // E[D] and s(D) as the demand's distribution has them.
    demandInput->setEnabled(enabled);
    table->setParametersEnabled(enabled);
    for (QLineEdit* f : {lengthEdit, speedEdit}) f->setEnabled(enabled);
}

}  // namespace quendar
