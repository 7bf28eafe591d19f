#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace velmora::test
{
/** Compares output byte for byte with the golden file tests/data/<relativePath>. On a difference the
    output is kept in the temporary folder, and the failure names both files.

    To regenerate after a deliberate change of the output, run the tests with VELMORA_UPDATE_GOLDEN=1 in
    the environment: every golden file a test compares with is then rewritten from the output (and the
    comparison passes); review the change to tests/data before committing it. */
::testing::AssertionResult matchesGoldenFile (const juce::String& relativePath, const juce::MemoryBlock& output);

/** The committed test file tests/data/<relativePath> (golden files and the instruments tests open). */
juce::File testDataFile (const juce::String& relativePath);

/** matchesGoldenFile with the text's UTF-8 bytes, as written. */
::testing::AssertionResult matchesGoldenFile (const juce::String& relativePath, const juce::String& output);
} // namespace velmora::test
