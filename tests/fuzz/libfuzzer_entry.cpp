// The entry point of one libFuzzer binary; QUENDAR_FUZZ_TARGET names the target it drives.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quendar::fuzz::QUENDAR_FUZZ_TARGET(data, size);
    return 0;
}
