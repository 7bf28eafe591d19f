#include "sfz/compiler/SampleResolutions.h"

#include "sfz/document/SfzValueParsers.h"

#include <string_view>

namespace velmora::sfz::compiler_detail
{
namespace
{
/** File::getFileNameWithoutExtension from the path's bytes: one search from the end for each of "/"
    and ".", and one string made, where the path is walked character by character otherwise. */
juce::String fileNameWithoutExtensionOf (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto slash = bytes.rfind ('/');
    const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = bytes.rfind ('.');
    const auto nameEnd = dot != std::string_view::npos && dot > nameStart ? dot : bytes.size();
    return juce::String (juce::CharPointer_UTF8 (bytes.data() + nameStart), juce::CharPointer_UTF8 (bytes.data() + nameEnd));
}
} // namespace

const SampleResolutions::Resolved& SampleResolutions::resolve (const juce::String& sampleValue,
                                                               const juce::String& defaultPath)
{
    // A later control header may change the default path; the answers before it no longer hold.
    if (! search || defaultPath != resolvedDefaultPath)
    {
        byValue.clear();
        resolvedDefaultPath = defaultPath;
        search.emplace (sourceFile, defaultPath);
    }

    auto [entry, isNew] = byValue.try_emplace (sampleValue);
    if (isNew)
    {
        auto& resolved = entry->second;
        resolved.samplePath = normaliseSfzPath (sampleValue);
        resolved.sampleFile = search->find (resolved.samplePath, &caseMatcher, &resolved.sampleFileStatus, &statusReader);
        resolved.fileNameWithoutExtension = fileNameWithoutExtensionOf (resolved.sampleFile);
    }

    return entry->second;
}
} // namespace velmora::sfz::compiler_detail
