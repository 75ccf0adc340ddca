#pragma once

#include <QString>
#include <string>

#include "model/policy_kind.h"

class QLabel;
class QLineEdit;

namespace quendar {

// The window's named controls: labels "StaticText<number>" and right-aligned fields
// "Edit<number>" eight digits wide. Both are made without a parent, so the order in which they
// are put into their layouts is their tab order.
QLabel* MakeLabel(int number, const QString& text, const QString& hint = {});
QLineEdit* MakeField(int number, const QString& text = {});

inline QString FromStd(const std::string& text) { return QString::fromStdString(text); }

inline QString NameOf(PolicyKind kind) { return QString::fromLatin1(PolicyName(kind)); }

}  // namespace quendar
