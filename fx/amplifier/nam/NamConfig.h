#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace nam
{
/** Checked reads of a model's config object. Every failure throws std::runtime_error naming the key, so
    an untrusted file never reaches an allocation with a size it has not been checked for. */
namespace config
{
/** The member, which must be present; throws "<where> is missing '<key>'" otherwise. */
const nlohmann::json& require (const nlohmann::json& object, const char* key, const std::string& where);

/** An integer member within min..max (a JSON integer, not a fraction or a boolean). */
int readInt (const nlohmann::json& object, const char* key, int min, int max, const std::string& where);

/** Like readInt, but an absent or null member gives the fallback. */
int readOptionalInt (const nlohmann::json& object, const char* key, int fallback, int min, int max,
                     const std::string& where);

bool readBool (const nlohmann::json& object, const char* key, const std::string& where);

/** An optional member that, when present and not null, must equal the value the standard form implies
    (channel counts of 1, group counts of 1); anything else names a format extension we do not run. */
void requireDefaultInt (const nlohmann::json& object, const char* key, int expected, const std::string& where);

/** A non-empty array of integers within min..max, at most maxCount long. */
std::vector<int> readIntArray (const nlohmann::json& object, const char* key, int min, int max, std::size_t maxCount,
                               const std::string& where);
} // namespace config

/** Hands out a model's weights tensor by tensor, front to back. Architectures compute the exact count
    before building and compare it with the file's, so a cursor never runs past the end. */
class WeightCursor
{
public:
    explicit WeightCursor (const std::vector<float>& weightsToRead) noexcept : weights (weightsToRead) {}

    /** The next count values; throws if fewer remain (a count check missed a tensor). */
    const float* take (std::size_t count);

    float takeOne() { return *take (1); }

    bool isAtEnd() const noexcept { return position == weights.size(); }

private:
    const std::vector<float>& weights;
    std::size_t position = 0;
};

/** Throws "<architecture> weight count does not match its dimensions (expected E, file has F)" unless
    the two are equal. */
void checkWeightCount (const std::string& architecture, unsigned long long expected, std::size_t actual);
} // namespace nam

namespace nam::limits
{
/** Upper bounds on what a model file may ask for. Real models stay far below them (the standard WaveNet
    has 16 channels, kernel 3 and dilations up to 512; its receptive field is 4093 samples); they exist so
    a hostile file cannot make a loader allocate gigabytes before its weight count is checked. */
inline constexpr int maxChannels = 256;
inline constexpr int maxKernelSize = 64;
inline constexpr int maxDilation = 65536;
inline constexpr int maxLayersPerArray = 64;
inline constexpr int maxLayerArrays = 16;
inline constexpr int maxConvNetBlocks = 64;
inline constexpr long long maxReceptiveField = 1 << 20;
} // namespace nam::limits
