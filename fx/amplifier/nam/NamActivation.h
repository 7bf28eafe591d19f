#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace nam
{
/** An element-wise activation function of a model layer, read from its config name ("Tanh", "ReLU",
    ...) or object form ({"type": "LeakyReLU", "negative_slope": 0.02}). Plain value; apply is audio-thread
    safe. */
class Activation
{
public:
    enum class Kind
    {
        identity,
        tanh,
        fastTanh,
        hardTanh,
        relu,
        sigmoid,
        leakyRelu,
        silu,
        hardSwish,
        softSign,
        leakyHardTanh
    };

    Activation() = default;
    explicit Activation (Kind kindToUse) noexcept : kind (kindToUse) {}

    /** Throws std::runtime_error "Unsupported activation ..." for an unknown name or a parameter form we do
        not compute (per-channel slopes). */
    static Activation fromConfig (const nlohmann::json& value, const std::string& where);

    Kind getKind() const noexcept { return kind; }

    /** Applies the function in place to count values. */
    void apply (float* values, long count) const noexcept;

    static float fastTanh (float x) noexcept;

private:
    Kind kind = Kind::identity;
    float slope = 0.01f;    // LeakyReLU, and LeakyHardtanh's slope below its range
    float maxSlope = 0.01f; // LeakyHardtanh above its range
    float low = -1.0f, high = 1.0f;
};

/** 1 / (1 + e^-x), in place. */
void applySigmoid (float* values, long count) noexcept;
} // namespace nam
