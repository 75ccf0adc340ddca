/*
 * Builds a grid with one row per policy, an editable parameter beside four output figures, and
 * fills, marks and reads those rows. The constructor stores each row's widgets in the Row that
 * row() finds by policy kind, and the other methods go through that lookup rather than through
 * grid positions. showResult writes the figures and makes them current, while typing a parameter
 * greys the figures of its row. Parameters are handled here as plain text; nothing in this code
 * reads them as numbers.
 */
#include "app/policy_table.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "app/controls.h"
#include "model/input_fields.h"
#include "report/result_texts.h"

namespace quendar {

namespace {

// How a policy's row looks: the numbers of its controls (StaticText<n>, Edit<n>), which name them
// for the window's tests and scripts, and the hint of its parameter. A policy beyond this list
// takes names after its table name and its parameter's description as the hint.
struct RowDesign {
    // The constructor tests title alone for 0, so a design gives either all six control numbers or
    // none of them.
    int title, parameter, costs, inventory, p3, volatility;
    int parameterLabel;  // the label above the parameter; 0: the column's head serves
    const char* hint;
};
// An entry's position is the PolicyIndex of its policy, so the order here must follow that index.
// The hints are only marked for translation; the constructor passes them through tr, which looks
// them up in the context named here.
constexpr RowDesign kRowDesigns[] = {
    {11, 4, 15, 18, 21, 24, 0,
     QT_TRANSLATE_NOOP("PolicyTable", "S: order-up-to level of the BS policy, in items")},
    {12, 5, 16, 19, 22, 25, 14,
     QT_TRANSLATE_NOOP("PolicyTable",
                       "Q: order of the FOQ policy in every period, in items per period")},
    {13, 6, 17, 20, 23, 26, 15,
     QT_TRANSLATE_NOOP("PolicyTable",
                       "P3: target non-stockout probability of the FP3 policy, from 0 to below 1")},
};

// With three designs, a policy of index 3 gets zeros: no label above its parameter, and object
// names made from NameOf.
RowDesign DesignOf(const PolicyInfo& policy) {
    const std::size_t index = PolicyIndex(policy.kind);
    if (index < std::size(kRowDesigns)) return kRowDesigns[index];
    return {0, 0, 0, 0, 0, 0, 0, FieldInfo(policy.parameterField).description};
}

}  // namespace

PolicyTable::PolicyTable(QWidget* parent) : QGroupBox(parent) {
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    // The heads fill grid row 0 from column 1 on, as column 0 belongs to the titles. Bottom
    // alignment keeps a one-line head level with the last line of a wrapped one.
    const auto head = [&](int number, const QString& text, const QString& hint, int column) {
        QLabel* label = MakeLabel(number, text, hint);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Two-word heads take two lines, so each column is as narrow as its fields.
        label->setWordWrap(true);
        grid->addWidget(label, 0, column, Qt::AlignBottom);
    };
    head(6, tr("Policy parameter"),
         tr("Optimal parameter according to simulation-based optimization"), 1);
    head(7, tr("Costs"), tr("Average sum of holding and penalty costs per period"), 2);
    head(8, tr("Inventory"), tr("Average inventory at end of period"), 3);
    head(9, tr("P3"), tr("Non-stockout probability at end of period"), 4);
    head(10, tr("Order volatility"), tr("Coefficient of variation of replenishment orders"), 5);

    const QPixmap noteIcon =
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(QSize(16, 16));
    // The parameter of every row carries a label above it; the first shares the column head's.
    int gridRow = 1;
    // gridRow is the next free row. With the three designs in order, the first title spans rows 0
    // and 1 with its fields in row 1; the second has title and label starting in row 2 and fields
    // in row 3; the third starts in row 4 with fields in row 5.
    for (const PolicyInfo& policy : kPolicyTable) {
        const PolicyKind kind = policy.kind;
        const RowDesign numbers = DesignOf(policy);
        const InputFieldInfo& parameter = FieldInfo(policy.parameterField);
        // A row's title may take the height of the label above its fields (the column heads above
        // the first row), where a narrow window wraps it.
        const int titleRow = gridRow == 1 ? 0 : gridRow;
        // The post-increment places the label in the current row and moves the fields to the next,
        // which is why titleRow is taken before it.
        if (numbers.parameterLabel > 0)
            grid->addWidget(MakeLabel(numbers.parameterLabel, tr(parameter.name)), gridRow++, 1,
                            Qt::AlignBottom);
        Row& r = row(kind);
        r.title = new WrappingLabel(tr(policy.tableTitle));
        r.title->setObjectName(QStringLiteral("StaticText%1").arg(numbers.title));
        // Its last line level with the text of the row's fields.
        r.title->setContentsMargins(0, 0, 0, 4);
        // The starting text is in place before the signals are connected below, so it neither
        // emits parameterChanged nor greys anything.
        r.parameter = MakeField(numbers.parameter, QString::fromLatin1(parameter.designTimeText),
                                tr(numbers.hint));
        r.costs = MakeOutputField(numbers.costs, tr("Cost per period"));
        r.inventory = MakeOutputField(numbers.inventory, tr("Items"));
        r.p3 = MakeOutputField(numbers.p3, tr("Probability, 0 to 1"));
        r.volatility = MakeOutputField(numbers.volatility,
                                       tr("Coefficient of variation (standard deviation / mean)"));
        // Number 0 would leave the title of each such row named StaticText0, so names that begin
        // with the policy's own replace the numbered ones.
        if (numbers.title == 0) {
            const QString name = NameOf(kind);
            r.title->setObjectName(name + QStringLiteral("Title"));
            r.parameter->setObjectName(name + QStringLiteral("Parameter"));
            r.costs->setObjectName(name + QStringLiteral("Costs"));
            r.inventory->setObjectName(name + QStringLiteral("Inventory"));
            r.p3->setObjectName(name + QStringLiteral("P3"));
            r.volatility->setObjectName(name + QStringLiteral("Volatility"));
        }
        r.noteMark = new QLabel;
        r.noteMark->setObjectName(NameOf(kind) + QStringLiteral("Note"));
        r.noteMark->setPixmap(noteIcon);
        // A hidden mark keeps its space, so the columns don't shift when a note appears.
        // sizePolicy() returns a copy, which has to be set back to take effect.
        QSizePolicy keepRoom = r.noteMark->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        r.noteMark->setSizePolicy(keepRoom);
        r.noteMark->hide();
        grid->addWidget(r.title, titleRow, 0, gridRow - titleRow + 1, 1,
                        Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(r.parameter, gridRow, 1);
        grid->addWidget(r.costs, gridRow, 2);
        grid->addWidget(r.inventory, gridRow, 3);
        grid->addWidget(r.p3, gridRow, 4);
        grid->addWidget(r.volatility, gridRow, 5);
        grid->addWidget(r.noteMark, gridRow, 6);
        ++gridRow;
        connect(r.parameter, &QLineEdit::textChanged, this, &PolicyTable::parameterChanged);
        // A typed parameter no longer matches the figures beside it; one the optimization writes
        // comes with them.
        connect(r.parameter, &QLineEdit::textEdited, this, [this, kind] { markStale(kind); });
    }
    // The empty row below the last policy takes the spare height, which keeps the rows together at
    // the top.
    grid->setRowStretch(gridRow, 1);
}

QString PolicyTable::parameterText(PolicyKind kind) const { return row(kind).parameter->text(); }

QLineEdit* PolicyTable::parameterField(PolicyKind kind) const { return row(kind).parameter; }

// Empty fields are skipped, so a row that has no figures yet isn't greyed. The parameter stays
// unmarked because it is an input, not a result.
void PolicyTable::markStale(PolicyKind kind) {
    const QString why =
        tr("These figures came from an optimization of other inputs; "
           "\"Optimize parameters\" renews them.");
    const Row& r = row(kind);
    for (QLineEdit* field : {r.costs, r.inventory, r.p3, r.volatility})
        if (!field->text().isEmpty()) MarkStale(field, true, why);
}

void PolicyTable::markAllStale() {
    for (PolicyKind kind : kPolicies) markStale(kind);
}

// The costs field answers for the whole row, since the four figures are marked and cleared
// together.
bool PolicyTable::isStale(PolicyKind kind) const { return IsStale(row(kind).costs); }

// Lifts the marks but leaves the texts alone, so it is right only when the inputs are again those
// the figures came from.
void PolicyTable::markCurrent(PolicyKind kind) {
    const Row& r = row(kind);
    for (QLineEdit* field : {r.costs, r.inventory, r.p3, r.volatility}) MarkStale(field, false);
}

// An empty field still gives an empty cell, so each line keeps the six columns of the head line.
// Stale figures are copied like current ones, with nothing in the text to tell them apart.
QString PolicyTable::tabSeparated() const {
    QStringList lines{
        QStringLiteral("Policy\tPolicy parameter\tCosts\tInventory\tP3\tOrder volatility")};
    for (PolicyKind kind : kPolicies) {
        const Row& r = row(kind);
        QStringList cells{NameOf(kind)};
        for (const QLineEdit* field : {r.parameter, r.costs, r.inventory, r.p3, r.volatility})
            cells << field->text().trimmed();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void PolicyTable::setParametersEnabled(bool enabled) {
    for (PolicyKind kind : kPolicies) row(kind).parameter->setEnabled(enabled);
}

void PolicyTable::showResult(const PolicyResult& result) {
    Row& r = row(result.kind);
    const PolicyResultTexts texts = ResultTexts(result);
    // When this changes the text it emits parameterChanged at once, before the figures below are
    // written; a directly connected slot still sees the old ones.
    r.parameter->setText(FromStd(texts.parameter));
    r.costs->setText(FromStd(texts.costs));
    r.inventory->setText(FromStd(texts.inventory));
    r.p3->setText(FromStd(texts.p3));
    r.volatility->setText(FromStd(texts.volatility));
    // Unlike markStale this doesn't skip empty fields, so no mark is left on a figure whose new
    // text is empty.
    for (QLineEdit* field : {r.costs, r.inventory, r.p3, r.volatility}) MarkStale(field, false);
    const QString note = FromStd(result.note);
    // An empty note is set too, which removes the note of an earlier result. The casts give the
    // list one element type, which the loop needs to deduce it.
    for (QWidget* widget : {static_cast<QWidget*>(r.title), static_cast<QWidget*>(r.parameter),
                            static_cast<QWidget*>(r.noteMark)})
        widget->setToolTip(note);
    r.noteMark->setVisible(!note.isEmpty());
}

}  // namespace quendar
