#include "ProcessorFeatures.h"

namespace vantor
{
namespace
{
bool askProcessorForAvx512()
{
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
