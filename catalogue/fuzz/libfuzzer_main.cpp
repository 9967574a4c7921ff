// One libFuzzer binary per entry point; GLYRA_FUZZ_ENTRY names it.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return glyra::fuzz::GLYRA_FUZZ_ENTRY(data, size);
}
