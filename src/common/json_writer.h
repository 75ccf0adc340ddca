#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/real.h"

namespace quendar::json {

// The one writer of every JSON the system prints or saves. A well-kept library reads JSON for us
// (common/json_reader.h), but none writes an 80-bit number exactly, so values are formatted here
// and documents laid out here: objects on one line as {"name": value, "other": value}, or as a
// block with one member a line.

// An extended value with 21 significant digits, which read back give the same bits; "null" when
// it is not finite.
std::string Number(Real x);

// A statistic, approximate by nature: ten significant digits ("null" when not finite).
std::string Statistic(double x);

std::string Integer(std::int64_t n);

// A string literal, with quotes, backslashes and control characters escaped.
std::string String(std::string_view text);

inline const char* Bool(bool b) { return b ? "true" : "false"; }
inline constexpr const char* kNull = "null";

// The members of an object in the order they are added, each value already JSON text.
class Members {
  public:
    Members& Add(std::string_view name, std::string value);
    Members& AddNumber(std::string_view name, Real x) { return Add(name, Number(x)); }
    Members& AddString(std::string_view name, std::string_view text) {
        return Add(name, String(text));
    }
    // A member that starts a line of its own, indented by `indent` blanks, in an object
    // otherwise on one line.
    Members& AddOnNewLine(std::string_view name, std::string value, int indent);
    Members& Append(const Members& more);

    bool Empty() const { return members_.empty(); }

    // {"a": 1, "b": 2}; {} without members.
    std::string Inline() const;
    // The members without the braces: "a": 1, "b": 2.
    std::string Bare() const;
    // "{\n" then each member on a line indented by `indent` blanks, then the closing brace
    // indented by `indent` - 2 blanks.
    std::string Block(int indent) const;

  private:
    struct Member {
        std::string name;
        std::string value;
        int ownLineIndent = -1;
    };
    std::vector<Member> members_;
};

// [a, b, c] from values already JSON text.
std::string InlineArray(const std::vector<std::string>& values);

// "[" then each value on a line indented by `indent` blanks, then "]" indented by `indent` - 2.
std::string BlockArray(const std::vector<std::string>& values, int indent);

}  // namespace quendar::json
