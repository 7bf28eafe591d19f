#pragma once

namespace velmora::sfz
{
/** The value clamped to 0..1. Written so that NaN fails both tests and becomes 0, where std::clamp would
    pass it through (and a writer would put "nan" in a file). Pure; safe on any thread. */
template <typename Value>
constexpr Value clampUnit (Value value) noexcept
{
    return value > Value (0) ? (value < Value (1) ? value : Value (1)) : Value (0);
}
} // namespace velmora::sfz
