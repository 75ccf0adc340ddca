/*
 * Writes one policy's period as a line of CSV: raw figures first, then the averages in the text
 * form the panel shows. Header and row keep the same eleven columns in the same order, so a change
 * to one needs the same change in the other.
 */
#include "experiment/trace_csv.h"

#include <cmath>
#include <cstdio>

namespace quendar {
namespace {

// Twenty-one significant digits are enough to read an 80-bit long double back exactly.
std::string Number(Real x) {
    if (!std::isfinite(x)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", x);
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string TraceCsvHeader() {
    return "period,policy,demand,order,onHand,inventoryPosition,lost,averageCosts,"
           "averageInventory,satisfiedDemand,orderVolatility\n";
}

std::string TraceCsvRow(const PolicyPeriodView& v) {
    // Without averages the last four cells stay empty and the row keeps its width.
    const AverageTexts shown = v.averages.value_or(AverageTexts{});
    return std::to_string(static_cast<long long>(v.period)) + "," + PolicyName(v.kind) + "," +
           Number(v.demand) + "," + Number(v.orderPoint) + "," + Number(v.inventoryPoint) + "," +
           Number(v.inventoryPosition) + "," + Number(v.lost) + "," + Trimmed(shown.averageCosts) +
           "," + Trimmed(shown.averageInventory) + "," + Trimmed(shown.satisfiedDemand) + "," +
           Trimmed(shown.orderVolatility) + "\n";
}

}  // namespace quendar
