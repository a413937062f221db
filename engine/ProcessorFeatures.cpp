#include "ProcessorFeatures.h"

#include <cstdlib>

namespace vantor
{
namespace
{
bool askProcessorForAvx512()
{
    // Lets the tests, benchmarks and a curious user run the kernels that processors without
    // AVX-512 run, on a processor that has it.
    if (const char* hidden = std::getenv("VANTOR_NO_AVX512"); hidden != nullptr && *hidden != '\0')
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

const bool hasAvx512 = askProcessorForAvx512();
} // namespace

bool processorHasAvx512()
{
    return hasAvx512;
}
} // namespace vantor
