#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

namespace quendar::fuzz {

std::vector<std::string> FieldTexts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (fields.size() == count) break;
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    fields.resize(count);
    return fields;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
    std::abort();
}

}  // namespace quendar::fuzz
