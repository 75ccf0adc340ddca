#include "app/controls.h"

#include <QLabel>
#include <QLineEdit>

namespace quendar {

QLabel* MakeLabel(int number, const QString& text, const QString& hint) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("StaticText%1").arg(number));
    if (!hint.isEmpty()) label->setToolTip(hint);
    return label;
}

QLineEdit* MakeField(int number, const QString& text) {
    auto* field = new QLineEdit(text);
    field->setObjectName(QStringLiteral("Edit%1").arg(number));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int textWidth = field->fontMetrics().horizontalAdvance(QStringLiteral("00000.00"));
    field->setFixedWidth(textWidth + 12);
    return field;
}

}  // namespace quendar
