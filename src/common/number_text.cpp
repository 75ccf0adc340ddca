#include "common/number_text.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quendar {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtold in the "C" locale, whatever locale the program runs in.
Real ParseCLocale(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtold_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

ParsedNumber ParseNumberPrefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    std::size_t digits = 0;
    bool point = false;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += text[i++];
    }
    if (digits == 0) return {};
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        std::size_t exponentDigits = 0;
        while (j < text.size() && IsDigit(text[j])) {
            exponent += text[j++];
            ++exponentDigits;
        }
        if (exponentDigits > 0) {
            number += exponent;
            end = j;
        }
    }
    return {ParseCLocale(number), end};
}

Real ReadNumber(std::string_view text) { return ParseNumberPrefix(text).value; }

bool IsWholeNumber(std::string_view text) {
    const ParsedNumber parsed = ParseNumberPrefix(text);
    if (parsed.length == 0) return false;
    for (std::size_t i = parsed.length; i < text.size(); ++i) {
        if (text[i] != ' ') return false;
    }
    return true;
}

std::string FormatFigure(Real x, int width, int decimals, bool sign) {
    const bool fixed = std::fabs(x) < kLargestFixedFigure;
    const char* format = fixed ? (sign ? "%+*.*Lf" : "%*.*Lf") : (sign ? "%+*.*Le" : "%*.*Le");
    const int precision = fixed ? decimals : 3;
    const int size = std::snprintf(nullptr, 0, format, width, precision, x);
    std::string text(static_cast<std::size_t>(size), ' ');
    std::snprintf(text.data(), text.size() + 1, format, width, precision, x);
    return text;
}

std::string_view WithoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int ShortestDigits(Real x, int leastDigits) {
    char text[64];
    for (int digits = leastDigits; digits < 21; ++digits) {
        std::snprintf(text, sizeof text, "%.*Lg", digits, x);
        if (!std::isfinite(x) || ReadNumber(text) == x) return digits;
    }
    return 21;
}

std::string ShortestText(Real x, int leastDigits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", ShortestDigits(x, leastDigits), x);
    return text;
}

std::string FormatInteger(long long v, int width) {
    const int size = std::snprintf(nullptr, 0, "%*lld", width, v);
    std::string text(static_cast<std::size_t>(size), ' ');
    std::snprintf(text.data(), text.size() + 1, "%*lld", width, v);
    return text;
}

Real RoundHalfEven(Real x) {
    // nearbyint rounds in the current rounding mode, which is to nearest with ties to even.
    return std::nearbyint(x);
}

}  // namespace quendar
