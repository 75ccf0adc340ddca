#include "app/policy_table.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "app/controls.h"
#include "frontends/design_time_texts.h"

namespace quendar {

QString PolicyTable::ParameterHint(PolicyKind kind) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return tr("S: order-up-to level of the BS policy, in items");
        case PolicyKind::OrderQuantity:
            return tr("Q: order of the FOQ policy in every period, in items per period");
        case PolicyKind::FixedP3:
            return tr("P3: target non-stockout probability of the FP3 policy, from 0 to below 1");
    }
    return {};
}

PolicyTable::PolicyTable(QWidget* parent) : QGroupBox(parent) {
    const InputTexts design;
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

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

    struct RowDesign {
        PolicyKind kind;
        int titleNumber;
        const char* title;
        int parameterNumber;
        const char* parameter;
        int costs, inventory, p3, volatility;
    };
    const RowDesign designs[] = {
        {PolicyKind::BaseStock, 11, "Base stock policy", 4, design.baseStockLevel, 15, 18, 21, 24},
        {PolicyKind::OrderQuantity, 12, "Fixed order quantity policy", 5, design.orderQuantity, 16,
         19, 22, 25},
        {PolicyKind::FixedP3, 13, "Fixed P3 policy", 6, design.targetP3, 17, 20, 23, 26},
    };
    const QPixmap noteIcon =
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(QSize(16, 16));
    // The parameter of every row carries a label above it; S shares the column head's.
    int gridRow = 1;
    for (const RowDesign& rowDesign : designs) {
        if (rowDesign.kind == PolicyKind::OrderQuantity)
            grid->addWidget(MakeLabel(14, tr("Q")), gridRow++, 1, Qt::AlignBottom);
        if (rowDesign.kind == PolicyKind::FixedP3)
            grid->addWidget(MakeLabel(15, tr("P3")), gridRow++, 1, Qt::AlignBottom);
        Row& r = row(rowDesign.kind);
        r.title = MakeLabel(rowDesign.titleNumber, tr(rowDesign.title));
        r.parameter = MakeField(rowDesign.parameterNumber, rowDesign.parameter,
                                ParameterHint(rowDesign.kind));
        r.costs = MakeOutputField(rowDesign.costs, tr("Cost per period"));
        r.inventory = MakeOutputField(rowDesign.inventory, tr("Items"));
        r.p3 = MakeOutputField(rowDesign.p3, tr("Probability, 0 to 1"));
        r.volatility = MakeOutputField(rowDesign.volatility,
                                       tr("Coefficient of variation (standard deviation / mean)"));
        r.noteMark = new QLabel;
        r.noteMark->setObjectName(NameOf(rowDesign.kind) + QStringLiteral("Note"));
        r.noteMark->setPixmap(noteIcon);
        QSizePolicy keepRoom = r.noteMark->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        r.noteMark->setSizePolicy(keepRoom);
        r.noteMark->hide();
        grid->addWidget(r.title, gridRow, 0);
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
        const PolicyKind kind = rowDesign.kind;
        connect(r.parameter, &QLineEdit::textEdited, this, [this, kind] { markStale(kind); });
    }
    grid->setRowStretch(gridRow, 1);
}

QString PolicyTable::parameterText(PolicyKind kind) const { return row(kind).parameter->text(); }

QLineEdit* PolicyTable::parameterField(PolicyKind kind) const { return row(kind).parameter; }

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

bool PolicyTable::isStale(PolicyKind kind) const { return IsStale(row(kind).costs); }

void PolicyTable::markCurrent(PolicyKind kind) {
    const Row& r = row(kind);
    for (QLineEdit* field : {r.costs, r.inventory, r.p3, r.volatility}) MarkStale(field, false);
}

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

QString PolicyTable::csv() const {
    QString text = tabSeparated();
    text.replace(QLatin1Char('\t'), QLatin1Char(','));
    return text;
}

QString PolicyTable::json() const {
    // Empty figures (no optimization yet) are null; the others are the numbers the table shows.
    const auto number = [](const QLineEdit* field) {
        const QString text = field->text().trimmed();
        return text.isEmpty() ? QStringLiteral("null") : text;
    };
    QStringList rows;
    for (PolicyKind kind : kPolicies) {
        const Row& r = row(kind);
        rows << QStringLiteral(
                    "  {\"policy\": \"%1\", \"parameter\": %2, \"costs\": %3, \"inventory\": "
                    "%4, \"p3\": %5, \"orderVolatility\": %6}")
                    .arg(NameOf(kind), number(r.parameter), number(r.costs), number(r.inventory),
                         number(r.p3), number(r.volatility));
    }
    return QStringLiteral("[\n%1\n]\n").arg(rows.join(QStringLiteral(",\n")));
}

void PolicyTable::setParametersEnabled(bool enabled) {
    for (PolicyKind kind : kPolicies) row(kind).parameter->setEnabled(enabled);
}

void PolicyTable::showResult(const PolicyResult& result) {
    Row& r = row(result.kind);
    r.parameter->setText(FromStd(result.parameterText));
    r.costs->setText(FromStd(result.costsText));
    r.inventory->setText(FromStd(result.inventoryText));
    r.p3->setText(FromStd(result.p3Text));
    r.volatility->setText(FromStd(result.volatilityText));
    for (QLineEdit* field : {r.costs, r.inventory, r.p3, r.volatility}) MarkStale(field, false);
    const QString note = FromStd(result.note);
    for (QWidget* widget : {static_cast<QWidget*>(r.title), static_cast<QWidget*>(r.parameter),
                            static_cast<QWidget*>(r.noteMark)})
        widget->setToolTip(note);
    r.noteMark->setVisible(!note.isEmpty());
}

}  // namespace quendar
