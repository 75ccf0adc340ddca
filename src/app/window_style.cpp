/*
 * Lets the base style draw a control first and then paints a rounded ring over it if it has the
 * keyboard focus; in the other order the base drawing could cover the ring.
 */
#include "app/window_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace quendar {
namespace {

void DrawFocusRing(const QStyleOption* option, QPainter* painter) {
    if (!(option->state & QStyle::State_HasFocus)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // A two-pixel pen reaches one pixel to either side of its path, so the inset of one keeps the
    // ring within the control: for a width of 100 the path runs from 1 to 99 and the ink from 0 to
    // 100.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

}  // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton)
        DrawFocusRing(option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) DrawFocusRing(option, painter);
}

void UseWindowStyle() { QApplication::setStyle(new FocusRingStyle); }

}  // namespace quendar
