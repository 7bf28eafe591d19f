#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{
/** Sets (or, with nullopt, unsets) environment variables for the lifetime of the object and restores
    the previous values afterwards. Tests use it to point HOME and XDG_CONFIG_HOME at a temporary
    folder. Not thread-safe: the process environment is global. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (std::initializer_list<std::pair<const char*, std::optional<juce::String>>> variables);
    ~ScopedEnvironment();

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;
};
} // namespace velmora::test
