#include "report/trace_csv.h"

#include "common/json_writer.h"

namespace quendar {
namespace {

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
    const AverageTexts shown = v.averages.value_or(AverageTexts{});
    return std::to_string(static_cast<long long>(v.period)) + "," + PolicyName(v.kind) + "," +
           json::Number(v.demand) + "," + json::Number(v.orderPoint) + "," +
           json::Number(v.inventoryPoint) + "," + json::Number(v.inventoryPosition) + "," +
           json::Number(v.lost) + "," + Trimmed(shown.averageCosts) + "," +
           Trimmed(shown.averageInventory) + "," + Trimmed(shown.satisfiedDemand) + "," +
           Trimmed(shown.orderVolatility) + "\n";
}

}  // namespace quendar
