#pragma once

#include <QProxyStyle>

namespace quendar {

// The platform's style with a focus ring that is seen at a glance: two pixels of the highlight
// colour around the push button, check box, radio button or drop-down list that has the keyboard
// focus, where the style's own mark is a faint dotted or tinted line.
class FocusRingStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Makes FocusRingStyle the application's style; before the first window is made.
void UseWindowStyle();

}  // namespace quendar
