// libFuzzer entry: any bytes go through the check; a broken rule stops the run with its reason.
#include "ProbeJsonCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string failure = FuzzCheck::CheckProbeJson(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.empty()) {
        std::fprintf(stderr, "rule broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
