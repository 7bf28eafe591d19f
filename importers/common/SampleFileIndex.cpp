#include "importers/common/SampleFileIndex.h"

namespace velmora::importers
{
SampleFileIndex::SampleFileIndex (juce::File rootFolder) : root (std::move (rootFolder)) {}

std::string SampleFileIndex::keyFor (const juce::String& name) const
{
    return (juce::File::areFileNamesCaseSensitive() ? name : name.toLowerCase()).toStdString();
}

juce::File SampleFileIndex::find (const juce::String& bareName)
{
    if (bareName.isEmpty())
        return {};

    if (! isBuilt)
    {
        isBuilt = true;

        if (root.isDirectory())
            for (const auto& entry :
                 juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                filesByName.try_emplace (keyFor (entry.getFile().getFileName()), entry.getFile());
    }

    const auto found = filesByName.find (keyFor (bareName));
    return found != filesByName.end() ? found->second : juce::File();
}

juce::String SampleFileIndex::bareFileName (const juce::String& storedPath)
{
    return storedPath.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}
} // namespace velmora::importers
