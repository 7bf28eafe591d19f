#include "tests/support/TestFiles.h"

namespace velmora::test
{
TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("velmora-test-" + juce::Uuid().toString());
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::File TempFolder::writeText (const juce::String& relativePath, const juce::String& text) const
{
    const auto utf8 = text.toStdString();
    return writeBytes (relativePath, utf8.data(), utf8.size());
}

juce::File TempFolder::writeBytes (const juce::String& relativePath, const void* data, size_t numBytes) const
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, numBytes);
    return file;
}

juce::File sharedTestDataFolder()
{
    const juce::File folder (juce::File (VELMORA_SHARED_DIR).getChildFile ("testdata"));
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace velmora::test
