#include "ProcessorFeatures.h"
#include "AntialiasingBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantor
{
namespace
{
/** The suite runs a second time with VANTOR_NO_AVX512 set (EngineWithoutAvx512): there, every kernel
    must take its build for processors without AVX-512, or that run tests nothing new. */
TEST(ProcessorFeatures, TheSwitchLeadsToTheKernelsWithoutAvx512)
{
    const char* hidden = std::getenv("VANTOR_NO_AVX512");
    if (hidden == nullptr || *hidden == '\0')
    {
        __builtin_cpu_init();
        EXPECT_EQ(processorHasAvx512(),
                  __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"));
        return;
    }
    EXPECT_FALSE(processorHasAvx512());
    EXPECT_EQ(widestDoubleLanes(), DoubleLanes::four);
}
} // namespace
} // namespace vantor
