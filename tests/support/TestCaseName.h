#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace velmora::test
{
/** A GoogleTest parameter name from a case description: letters and digits kept, blanks turned into
    underscores, everything else dropped ("a -> b, c" gives "a_b_c"). */
inline std::string makeTestCaseName (const juce::String& description)
{
    auto name = description.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
    while (name.contains ("  "))
        name = name.replace ("  ", " ");
    return name.trim().replaceCharacter (' ', '_').toStdString();
}
} // namespace velmora::test
