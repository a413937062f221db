#pragma once

namespace vantor
{
/** True where the processor (and the system) runs AVX-512's foundation, DQ, BW and VL sets (every
    processor with AVX-512 but the Xeon Phi): the kernels that have a build for it take it there. Found out
   once, when the library loads; false wherever the environment variable VANTOR_NO_AVX512 is set and
   not empty. */
bool processorHasAvx512();
} // namespace vantor
