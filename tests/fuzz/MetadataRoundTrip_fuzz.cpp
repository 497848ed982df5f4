// libFuzzer target: a JPEG from memory through load, date change, save to
// memory and load again (tests/fuzz/MetadataRoundTrip.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/MetadataRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::MetadataRoundTrip(data, size);
    return 0;
}
