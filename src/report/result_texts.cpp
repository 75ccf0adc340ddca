#include "report/result_texts.h"

#include "common/number_text.h"

namespace quendar {

std::string ParameterText(PolicyKind kind, Real parameter) {
    return Policy(kind).parameterKind == ParameterKind::Probability ? FormatFixed(parameter, 5, 3)
                                                                    : FormatFixed(parameter, 8, 2);
}

PolicyResultTexts ResultTexts(const PolicyResult& result) {
    return {ParameterText(result.kind, result.parameter), FormatFixed(result.costs, 8, 2),
            FormatFixed(result.inventory, 8, 2), FormatFixed(result.p3, 5, 3),
            FormatFixed(result.orderVolatility, 6, 2)};
}

}  // namespace quendar
