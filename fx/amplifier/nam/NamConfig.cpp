#include "fx/amplifier/nam/NamConfig.h"

#include <cstdint>
#include <stdexcept>

namespace nam
{
namespace config
{
const nlohmann::json& require (const nlohmann::json& object, const char* key, const std::string& where)
{
    if (! object.is_object())
        throw std::runtime_error (where + " is not an object");

    const auto found = object.find (key);
    if (found == object.end())
        throw std::runtime_error (where + " is missing '" + key + "'");
    return *found;
}

static int checkedInt (const nlohmann::json& value, const char* key, int min, int max, const std::string& where)
{
    if (! value.is_number_integer())
        throw std::runtime_error (where + " '" + key + "' must be an integer");

    std::int64_t v = 0;
    if (value.is_number_unsigned())
        v = value.get<std::uint64_t>() > static_cast<std::uint64_t> (INT64_MAX) ? INT64_MAX : value.get<std::int64_t>();
    else
        v = value.get<std::int64_t>();

    if (v < min || v > max)
        throw std::runtime_error (where + " '" + key + "' must lie between " + std::to_string (min) + " and " +
                                  std::to_string (max));
    return static_cast<int> (v);
}

int readInt (const nlohmann::json& object, const char* key, int min, int max, const std::string& where)
{
    return checkedInt (require (object, key, where), key, min, max, where);
}

int readOptionalInt (const nlohmann::json& object, const char* key, int fallback, int min, int max,
                     const std::string& where)
{
    if (! object.is_object())
        throw std::runtime_error (where + " is not an object");

    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return fallback;
    return checkedInt (*found, key, min, max, where);
}

bool readBool (const nlohmann::json& object, const char* key, const std::string& where)
{
    const auto& value = require (object, key, where);
    if (! value.is_boolean())
        throw std::runtime_error (where + " '" + key + "' must be true or false");
    return value.get<bool>();
}

void requireDefaultInt (const nlohmann::json& object, const char* key, int expected, const std::string& where)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return;
    if (! found->is_number_integer() || found->get<std::int64_t>() != expected)
        throw std::runtime_error (where + " '" + key + "' other than " + std::to_string (expected) +
                                  " is not supported");
}

std::vector<int> readIntArray (const nlohmann::json& object, const char* key, int min, int max, std::size_t maxCount,
                               const std::string& where)
{
    const auto& value = require (object, key, where);
    if (! value.is_array() || value.empty())
        throw std::runtime_error (where + " '" + key + "' must be a non-empty array");
    if (value.size() > maxCount)
        throw std::runtime_error (where + " '" + key + "' has more than " + std::to_string (maxCount) + " entries");

    std::vector<int> result;
    result.reserve (value.size());
    for (const auto& entry : value)
        result.push_back (checkedInt (entry, key, min, max, where));
    return result;
}
} // namespace config

const float* WeightCursor::take (std::size_t count)
{
    if (count > weights.size() - position)
        throw std::runtime_error ("Model weights end before the last tensor");

    const float* start = weights.data() + position;
    position += count;
    return start;
}

void checkWeightCount (const std::string& architecture, unsigned long long expected, std::size_t actual)
{
    if (expected != actual)
        throw std::runtime_error (architecture + " weight count does not match its dimensions (expected " +
                                  std::to_string (expected) + ", file has " + std::to_string (actual) + ")");
}
} // namespace nam
