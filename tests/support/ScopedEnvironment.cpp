/*
 * Records each variable's old value, or its absence, just before changing it, and undoes the
 * changes from last to first.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>

namespace velmora::test
{
namespace
{
void setVariable (const std::string& name, const std::optional<std::string>& value)
{
    if (value.has_value())
        ::setenv (name.c_str(), value->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}
} // namespace

ScopedEnvironment::ScopedEnvironment (
    std::initializer_list<std::pair<const char*, std::optional<juce::String>>> variables)
{
    for (const auto& [name, value] : variables)
    {
        const char* old = std::getenv (name);
        // Copied into a string, since a later setenv may overwrite getenv's buffer.
        previous.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        setVariable (name, value.has_value() ? std::optional<std::string> (value->toStdString()) : std::nullopt);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // For a name listed twice, the first entry holds the original value, so it must be written
    // last.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it)
        setVariable (it->first, it->second);
}
} // namespace velmora::test
