#include "library/FileReplacement.h"

namespace velmora::library
{
bool FileReplacement::replace (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                               Temporary temporary)
{
    juce::TemporaryFile file (target, temporary == Temporary::hidden ? juce::TemporaryFile::useHiddenFile : 0);
    {
        juce::FileOutputStream stream (file.getFile());

        if (stream.failedToOpen())
            return false;

        const auto isWritten = write (stream);
        stream.flush();

        if (! isWritten || stream.getStatus().failed())
            return false;
    }

    return file.overwriteTargetFileWithTemporary();
}

bool FileReplacement::replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd,
                                       Temporary temporary)
{
    return replace (
        target,
        [&text, lineEnd] (juce::OutputStream& stream) { return stream.writeText (text, false, false, lineEnd); },
        temporary);
}
} // namespace velmora::library
