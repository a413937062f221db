#pragma once

#include <atomic>

namespace vantor
{
/** A parameter's raw value as the audio thread reads it, or fallback when the
    parameter tree has no such parameter. */
inline float loadRaw(const std::atomic<float>* value, float fallback = 0.0f)
{
    return value != nullptr ? value->load(std::memory_order_acquire) : fallback;
}
} // namespace vantor
