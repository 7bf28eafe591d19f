/*
 * Compares test output with files below a data folder fixed at compile time, or writes those files
 * when the environment asks for it. The text overload only converts to UTF-8 bytes and hands over
 * to the block overload, so both share the rewriting and the failure handling.
 */
#include "tests/support/GoldenFiles.h"

namespace velmora::test
{
juce::File testDataFile (const juce::String& relativePath)
{
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile (relativePath);
}

::testing::AssertionResult matchesGoldenFile (const juce::String& relativePath, const juce::MemoryBlock& output)
{
    const auto golden = testDataFile (relativePath);

    // Checked before the golden file is read, so a file that does not exist yet can be created.
    // Only the exact value 1 switches it on.
    if (juce::SystemStats::getEnvironmentVariable ("VELMORA_UPDATE_GOLDEN", {}) == "1")
    {
        if (! golden.getParentDirectory().createDirectory() ||
            ! golden.replaceWithData (output.getData(), output.getSize()))
            return ::testing::AssertionFailure() << "could not write " << golden.getFullPathName();

        return ::testing::AssertionSuccess() << "rewrote " << golden.getFullPathName();
    }

    juce::MemoryBlock expected;

    if (! golden.loadFileAsData (expected))
        return ::testing::AssertionFailure()
               << "no golden file " << golden.getFullPathName() << " (VELMORA_UPDATE_GOLDEN=1 writes it)";

    if (expected == output)
        return ::testing::AssertionSuccess();

    // The relative path is kept below the temporary folder, so outputs with the same file name in
    // different data folders do not overwrite each other.
    const auto kept = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-golden-actual")
                          .getChildFile (relativePath);
    kept.getParentDirectory().createDirectory();
    kept.replaceWithData (output.getData(), output.getSize());
    return ::testing::AssertionFailure() << "the output differs from " << golden.getFullPathName() << "; it is kept in "
                                         << kept.getFullPathName()
                                         << " (VELMORA_UPDATE_GOLDEN=1 rewrites the golden file)";
}

::testing::AssertionResult matchesGoldenFile (const juce::String& relativePath, const juce::String& output)
{
    const auto utf8 = output.toStdString();
    return matchesGoldenFile (relativePath, juce::MemoryBlock (utf8.data(), utf8.size()));
}
} // namespace velmora::test
