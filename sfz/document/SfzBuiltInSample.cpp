#include "sfz/document/SfzBuiltInSample.h"

namespace velmora::sfz
{
namespace
{
struct NamedWave
{
    const char* name;
    BuiltInSample wave;
};

constexpr NamedWave namedWaves[] = {
    { "*sine", BuiltInSample::sine },         { "*saw", BuiltInSample::saw },
    { "*square", BuiltInSample::square },     { "*triangle", BuiltInSample::triangle },
    { "*tri", BuiltInSample::triangle },      { "*noise", BuiltInSample::noise },
    { "*silence", BuiltInSample::silence },
};
} // namespace

std::optional<BuiltInSample> builtInSampleOf (const juce::String& sampleValue)
{
    // Cheap refusal first: every load asks this of every region's sample.
    auto text = sampleValue.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*text) || *text == '"' || *text == '\'')
        ++text;
    if (*text != '*')
        return {};

    const auto value = sampleValue.trim().unquoted().trim();
    for (const auto& named : namedWaves)
        if (value.equalsIgnoreCase (named.name))
            return named.wave;
    return {};
}

juce::String builtInSampleName (BuiltInSample sample)
{
    for (const auto& named : namedWaves)
        if (named.wave == sample)
            return named.name;
    return {};
}
} // namespace velmora::sfz
