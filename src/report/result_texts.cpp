#include "report/result_texts.h"

#include "common/number_text.h"

namespace quendar {

std::string ParameterText(PolicyKind kind, Real parameter) {
    return Policy(kind).parameterKind == ParameterKind::Probability ? FormatFigure(parameter, 5, 3)
                                                                    : FormatFigure(parameter, 8, 2);
}

PolicyResultTexts ResultTexts(const PolicyResult& result) {
    return {ParameterText(result.kind, result.parameter), FormatFigure(result.costs, 8, 2),
            FormatFigure(result.inventory, 8, 2), FormatFigure(result.p3, 5, 3),
            FormatFigure(result.orderVolatility, 6, 2)};
}

}  // namespace quendar
