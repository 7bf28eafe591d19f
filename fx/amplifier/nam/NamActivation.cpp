#include "fx/amplifier/nam/NamActivation.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nam
{
namespace
{
struct NamedKind
{
    const char* name;
    Activation::Kind kind;
};

constexpr NamedKind namedKinds[]{
    { "Tanh", Activation::Kind::tanh },
    { "Fasttanh", Activation::Kind::fastTanh },
    { "Hardtanh", Activation::Kind::hardTanh },
    { "ReLU", Activation::Kind::relu },
    { "Sigmoid", Activation::Kind::sigmoid },
    { "LeakyReLU", Activation::Kind::leakyRelu },
    { "PReLU", Activation::Kind::leakyRelu },
    { "SiLU", Activation::Kind::silu },
    { "Hardswish", Activation::Kind::hardSwish },
    { "Softsign", Activation::Kind::softSign },
    { "LeakyHardtanh", Activation::Kind::leakyHardTanh },
    { "LeakyHardTanh", Activation::Kind::leakyHardTanh },
};

float readFloatParameter (const nlohmann::json& object, const char* key, float fallback, const std::string& where)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (! found->is_number() || ! std::isfinite (found->get<double>()))
        throw std::runtime_error (where + " activation parameter '" + key + "' must be a finite number");
    return static_cast<float> (found->get<double>());
}
} // namespace

Activation Activation::fromConfig (const nlohmann::json& value, const std::string& where)
{
    const nlohmann::json* name = &value;
    if (value.is_object())
    {
        const auto type = value.find ("type");
        if (type == value.end())
            throw std::runtime_error (where + " activation object has no 'type'");
        name = &*type;
    }
    if (! name->is_string())
        throw std::runtime_error (where + " activation must be a name");

    const auto& text = name->get_ref<const std::string&>();
    const auto match = std::find_if (std::begin (namedKinds), std::end (namedKinds),
                                     [&] (const NamedKind& k) { return text == k.name; });
    if (match == std::end (namedKinds))
        throw std::runtime_error ("Unsupported activation '" + text + "' in " + where);

    Activation result (match->kind);
    if (value.is_object())
    {
        if (value.contains ("negative_slopes"))
            throw std::runtime_error ("Unsupported activation '" + text + "' with per-channel slopes in " + where);

        result.slope = readFloatParameter (value, "negative_slope", 0.01f, where);
        if (result.kind == Kind::leakyHardTanh)
        {
            result.low = readFloatParameter (value, "min_val", -1.0f, where);
            result.high = readFloatParameter (value, "max_val", 1.0f, where);
            result.slope = readFloatParameter (value, "min_slope", 0.01f, where);
            result.maxSlope = readFloatParameter (value, "max_slope", 0.01f, where);
        }
    }
    return result;
}

float Activation::fastTanh (float x) noexcept
{
    const float a = std::abs (x);
    const float x2 = x * x;
    return (x * (2.45550750702956f + 2.45550750702956f * a + (0.893229853513558f + 0.821226666969744f * a) * x2)) /
           (2.44506634652299f + (2.44506634652299f + x2) * std::abs (x + 0.814642734961073f * x * a));
}

void applySigmoid (float* values, long count) noexcept
{
    for (long i = 0; i < count; ++i)
        values[i] = 1.0f / (1.0f + std::exp (-values[i]));
}

void Activation::apply (float* values, long count) const noexcept
{
    switch (kind)
    {
        case Kind::identity:
            return;
        case Kind::tanh:
            // Eigen's vectorised float tanh stays within a few units in the last place of tanhf, far
            // inside what separates two correct implementations, and is several times faster.
            Eigen::Map<Eigen::ArrayXf> (values, count) = Eigen::Map<Eigen::ArrayXf> (values, count).tanh();
            return;
        case Kind::fastTanh:
            for (long i = 0; i < count; ++i)
                values[i] = fastTanh (values[i]);
            return;
        case Kind::hardTanh:
            for (long i = 0; i < count; ++i)
                values[i] = values[i] < -1.0f ? -1.0f : (values[i] > 1.0f ? 1.0f : values[i]);
            return;
        case Kind::relu:
            for (long i = 0; i < count; ++i)
                values[i] = values[i] > 0.0f ? values[i] : 0.0f;
            return;
        case Kind::sigmoid:
            applySigmoid (values, count);
            return;
        case Kind::leakyRelu:
            for (long i = 0; i < count; ++i)
                values[i] = values[i] > 0.0f ? values[i] : slope * values[i];
            return;
        case Kind::silu:
            for (long i = 0; i < count; ++i)
                values[i] = values[i] * (1.0f / (1.0f + std::exp (-values[i])));
            return;
        case Kind::hardSwish:
            for (long i = 0; i < count; ++i)
                values[i] = (values[i] * std::clamp (values[i] + 3.0f, 0.0f, 6.0f)) * (1.0f / 6.0f);
            return;
        case Kind::softSign:
            for (long i = 0; i < count; ++i)
                values[i] = values[i] / (1.0f + std::abs (values[i]));
            return;
        case Kind::leakyHardTanh:
            for (long i = 0; i < count; ++i)
            {
                const float x = values[i];
                values[i] = x < low ? (x - low) * slope + low : (x > high ? (x - high) * maxSlope + high : x);
            }
            return;
    }
}
} // namespace nam
