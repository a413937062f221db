#pragma once

namespace vantor
{
/** True where the processor (and the system) runs AVX-512: the kernels that have a build for it
    take it there. Found out once, when the library loads. */
bool processorHasAvx512();
} // namespace vantor
