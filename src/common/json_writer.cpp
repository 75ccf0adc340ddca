#include "common/json_writer.h"

#include <cmath>
#include <cstdio>

namespace quendar::json {

std::string Number(Real x) {
    if (!std::isfinite(x)) return kNull;
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", x);
    return text;
}

std::string Statistic(double x) {
    if (!std::isfinite(x)) return kNull;
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

std::string Integer(std::int64_t n) { return std::to_string(n); }

std::string String(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

Members& Members::Add(std::string_view name, std::string value) {
    members_.push_back({std::string(name), std::move(value)});
    return *this;
}

Members& Members::AddOnNewLine(std::string_view name, std::string value, int indent) {
    members_.push_back({std::string(name), std::move(value), indent});
    return *this;
}

Members& Members::Append(const Members& more) {
    members_.insert(members_.end(), more.members_.begin(), more.members_.end());
    return *this;
}

std::string Members::Bare() const {
    std::string text;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        if (i > 0) {
            text += m.ownLineIndent >= 0 ? ",\n" + std::string(m.ownLineIndent, ' ') : ", ";
        }
        text += String(m.name) + ": " + m.value;
    }
    return text;
}

std::string Members::Inline() const { return "{" + Bare() + "}"; }

std::string Members::Block(int indent) const {
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    std::string text = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        text += (i ? ",\n" : "\n") + margin + String(members_[i].name) + ": " + members_[i].value;
    }
    return text + "\n" + std::string(static_cast<std::size_t>(indent > 2 ? indent - 2 : 0), ' ') +
           "}";
}

std::string InlineArray(const std::vector<std::string>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i];
    return text + "]";
}

std::string BlockArray(const std::vector<std::string>& values, int indent) {
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ",\n" : "\n") + margin + values[i];
    return text + "\n" + std::string(static_cast<std::size_t>(indent > 2 ? indent - 2 : 0), ' ') +
           "]";
}

}  // namespace quendar::json
