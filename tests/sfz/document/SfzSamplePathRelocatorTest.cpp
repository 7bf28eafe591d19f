#include "sfz/document/SfzSamplePathRelocator.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::sfz
{
namespace
{
using velmora::test::TempFolder;

// Every case lays out an instrument folder "inst" (the SFZ file is inst/piano.sfz) and a search folder
// "S" inside its own temporary folder. Expected sample values beginning with "S/" name a file in the
// search folder by its absolute path; any other expected value is the text the file already had.
struct RelocationCase
{
    const char* name;
    std::vector<const char*> searchFiles;
    std::vector<const char*> instrumentFiles;
    const char* sfz;
    std::vector<const char*> expectedSamples; // the last "sample" value of every block that has one
};

const RelocationCase relocationCases[] = {
    { "direct hit through an extension variant", { "S/c4.flac" }, {}, "<region> sample=c4.wav", { "S/c4.flac" } },
    { "sub-path inside the search folder",
      { "S/Piano/C4.wav", "S/other/C4.wav" },
      {},
      "<region> sample=Piano/C4.wav",
      { "S/Piano/C4.wav" } },
    { "default path joined inside the search folder",
      { "S/Samples/Piano/c4.wav" },
      {},
      "<control> default_path=Samples/\n<region> sample=Piano/c4.wav",
      { "S/Samples/Piano/c4.wav" } },
    { "file name at the top of the search folder",
      { "S/c4.wav" },
      {},
      "<region> sample=lost/folder/c4.wav",
      { "S/c4.wav" } },
    { "index by file name ignoring case",
      { "S/deep/dir/c4.WAV" },
      {},
      "<region> sample=Piano/C4.wav",
      { "S/deep/dir/c4.WAV" } },
    { "index by base name ignoring case", { "S/x/C4.aiff" }, {}, "<region> sample=C4.wav", { "S/x/C4.aiff" } },
    { "foreign absolute path found by its file name",
      { "S/drums/Kick.wav" },
      {},
      "<region> sample=/Users/a/Samples/Kick.wav",
      { "S/drums/Kick.wav" } },
    { "backslashes and a leading separator",
      { "S/Piano/c4.wav" },
      {},
      "<region> sample=\\Piano\\c4.wav",
      { "S/Piano/c4.wav" } },
    { "existing samples stay as written",
      { "S/a.wav", "S/b.wav" },
      { "inst/a.wav", "inst/sub/b.wav" },
      "<region> sample=a.wav\n<region> sample=sub/b.wav",
      { "a.wav", "sub/b.wav" } },
    { "control default path applies to later regions only",
      { "S/a.wav" },
      { "inst/Samples/a.wav" },
      "<region> sample=a.wav\n<control> default_path=Samples/\n<region> sample=a.wav",
      { "S/a.wav", "a.wav" } },
    { "group default path is ignored",
      { "S/a.wav" },
      { "inst/Samples/a.wav" },
      "<group> default_path=Samples/\n<region> sample=a.wav",
      { "S/a.wav" } },
    { "sample outside a region is not relocated",
      { "S/c4.wav" },
      {},
      "<group> sample=c4.wav\n<region> lokey=60\n<global> sample=c4.wav",
      { "c4.wav", "c4.wav" } },
    { "only audio files are indexed", { "S/other.wav", "S/sub/c4.txt" }, {}, "<region> sample=c4.wav", { "c4.wav" } },
    // A generated wave is never missing, whatever the search folder holds.
    { "built-in waves stay as written",
      { "S/*sine.wav", "S/noise.wav" },
      {},
      "<region> sample=*sine\n<region> sample=*noise",
      { "*sine", "*noise" } },
    { "hidden files and folders are indexed",
      { "S/.cache/c4.wav" },
      {},
      "<region> sample=c4.wav",
      { "S/.cache/c4.wav" } },
};

SfzDocument parse (const juce::String& text, const juce::File& sourceFile)
{
    auto result = SfzParser().parseText (text, sourceFile);
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return std::move (result.document);
}

std::vector<juce::String> sampleValues (const SfzDocument& document)
{
    std::vector<juce::String> values;
    for (const auto& block : document.blocks)
        if (block.hasOpcode ("sample"))
            values.push_back (block.getLastOpcodeValue ("sample"));
    return values;
}

juce::String expectedValue (const TempFolder& temp, const juce::String& expected)
{
    return expected.startsWith ("S/") ? temp.getFolder().getChildFile (expected).getFullPathName() : expected;
}

// Counts the scans of one folder and lets a test hold a scan or a waiting thread at a known point.
class SfzSamplePathRelocatorTest : public ::testing::Test
{
protected:
    void TearDown() override { SfzSamplePathRelocator::setTestHooks ({}); }

    void countBuildsOf (const juce::File& folder)
    {
        SfzSamplePathRelocator::setTestHooks ({ [this, folder] (const juce::File& scanned)
                                                {
                                                    if (scanned == folder)
                                                        ++builds;
                                                },
                                                {} });
    }

    // Holds the first scan of the search folder until another thread waits for it, then runs inScan
    // (which may throw, as a failing scan would) and lets the scan go on.
    void holdFirstScanUntilAnotherWaits (std::function<void()> inScan = {})
    {
        SfzSamplePathRelocator::setTestHooks ({ [this, inScan] (const juce::File& folder)
                                                {
                                                    if (folder != searchFolder || ++builds != 1)
                                                        return;
                                                    scanStarted.set_value();
                                                    anotherWaiting.wait();
                                                    if (inScan)
                                                        inScan();
                                                },
                                                [this] (const juce::File& folder)
                                                {
                                                    if (folder == searchFolder && ! waitingSignalled.exchange (true))
                                                        anotherWaitingSignal.set_value();
                                                } });
    }

    // Runs first on one thread and, once that thread is inside its scan, second on another.
    void runWhileFirstScanIsHeld (const std::function<void()>& first, const std::function<void()>& second)
    {
        std::thread firstThread (first);
        scanStarted.get_future().wait();
        std::thread secondThread (second);
        firstThread.join();
        secondThread.join();
    }

    TempFolder temp;
    juce::File searchFolder = temp.getFolder().getChildFile ("S");
    juce::File sfzFile = temp.getFolder().getChildFile ("inst/piano.sfz");
    std::atomic<int> builds{ 0 };

private:
    std::promise<void> scanStarted;
    std::promise<void> anotherWaitingSignal;
    std::shared_future<void> anotherWaiting = anotherWaitingSignal.get_future().share();
    std::atomic<bool> waitingSignalled{ false };
};

// The same fixture for the loads that run on two threads, which the ThreadSanitizer build runs too.
class SfzSamplePathRelocatorThreaded : public SfzSamplePathRelocatorTest
{
};
} // namespace

TEST_F (SfzSamplePathRelocatorTest, RelocatesMissingSamplesFromTheSearchFolder)
{
    for (const auto& c : relocationCases)
    {
        SCOPED_TRACE (c.name);
        TempFolder caseFolder;
        caseFolder.getFolder().getChildFile ("S").createDirectory();
        for (const auto* path : c.searchFiles)
            caseFolder.writeText (path, "x");
        for (const auto* path : c.instrumentFiles)
            caseFolder.writeText (path, "x");

        auto document = parse (c.sfz, caseFolder.getFolder().getChildFile ("inst/piano.sfz"));
        SfzSamplePathRelocator::relocateMissingSamples (document, caseFolder.getFolder().getChildFile ("S"));

        const auto values = sampleValues (document);
        ASSERT_EQ (values.size(), c.expectedSamples.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], expectedValue (caseFolder, c.expectedSamples[i])) << "sample " << i;
    }
}

TEST_F (SfzSamplePathRelocatorTest, ReplacesOnlyTheLastSampleOpcodeAndKeepsItsLine)
{
    temp.writeText ("S/deep/b.wav", "x");
    auto document = parse ("<region>\nsample=a.wav\nsample=b.wav lokey=1", sfzFile);

    SfzSamplePathRelocator::relocateMissingSamples (document, searchFolder);

    const auto& opcodes = document.blocks.at (0).opcodes;
    ASSERT_EQ (opcodes.size(), 3u);
    EXPECT_EQ (opcodes[0].value, "a.wav");
    EXPECT_EQ (opcodes[1].value, searchFolder.getChildFile ("deep/b.wav").getFullPathName());
    EXPECT_EQ (opcodes[1].lineNumber, 3);
    EXPECT_EQ (opcodes[2].value, "1");
}

TEST_F (SfzSamplePathRelocatorTest, LeavesTheDocumentAloneWithoutAUsableSearchFolder)
{
    temp.writeText ("S/c4.wav", "x");
    temp.writeText ("file.wav", "x");
    const juce::File folders[] = { juce::File(), temp.getFolder().getChildFile ("missing"),
                                   temp.getFolder().getChildFile ("file.wav") };
    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.getFullPathName());
        auto document = parse ("<region> sample=c4.wav", sfzFile);
        SfzSamplePathRelocator::relocateMissingSamples (document, folder);
        EXPECT_EQ (document.blocks.at (0).getLastOpcodeValue ("sample"), "c4.wav");
    }
}

TEST_F (SfzSamplePathRelocatorTest, SearchStartsNearestTheFirstMissingSample)
{
    // The instrument lies in inst/; "inst/Samples/Piano" exists, "/gone" does not.
    temp.writeText ("inst/Samples/Piano/present.wav", "x");
    temp.writeText ("inst/piano.sfz", "");
    const auto inst = sfzFile.getParentDirectory();
    const struct
    {
        const char* name;
        juce::String sfz;
        juce::File expected;
    } cases[] = {
        { "missing file in an existing folder", "<region> sample=Samples/Piano/c4.wav",
          inst.getChildFile ("Samples/Piano") },
        { "missing folders below an existing one", "<region> sample=Samples/Piano/Soft/Deep/c4.wav",
          inst.getChildFile ("Samples/Piano") },
        { "default_path counts", "<control> default_path=Samples/ <region> sample=Piano/x.wav",
          inst.getChildFile ("Samples/Piano") },
        { "the first missing sample leads", "<region> sample=Samples/Piano/present.wav <region> sample=Other/a.wav",
          inst },
        { "a path from another machine gives the instrument's folder", "<region> sample=/gone/away/c4.wav", inst },
        { "a path that climbs above the instrument", "<region> sample=../../../../x/c4.wav", inst },
        { "nothing missing", "<region> sample=Samples/Piano/present.wav", juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SfzSamplePathRelocator::searchStartFolder (parse (c.sfz, sfzFile)), c.expected);
    }
    EXPECT_EQ (SfzSamplePathRelocator::searchStartFolder (parse ("<region> sample=a.wav", juce::File())), juce::File());
}

TEST_F (SfzSamplePathRelocatorTest, DirectHitsNeedNoScan)
{
    temp.writeText ("inst/a.wav", "x");
    temp.writeText ("S/nested/b.wav", "x");
    temp.writeText ("S/c.wav", "x");
    countBuildsOf (searchFolder);

    auto document = parse ("<region> sample=a.wav\n<region> sample=nested/b.wav\n<region> sample=c.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (document, searchFolder);

    EXPECT_EQ (builds.load(), 0);
    const auto values = sampleValues (document);
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0], "a.wav");
    EXPECT_EQ (values[1], searchFolder.getChildFile ("nested/b.wav").getFullPathName());
    EXPECT_EQ (values[2], searchFolder.getChildFile ("c.wav").getFullPathName());
}

TEST_F (SfzSamplePathRelocatorTest, DuplicateNamesAllResolveToTheFirstFileTheScanMeets)
{
    const auto first = temp.writeText ("S/one/Kick.wav", "x");
    const auto second = temp.writeText ("S/two/kick.wav", "x");

    // By name in either case and by base name, every lookup gives the file the walk yields first.
    auto document = parse ("<region> sample=x/Kick.wav\n<region> sample=y/KICK.WAV\n<region> sample=kick.aif", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (document, searchFolder);

    juce::File metFirst;
    for (const auto& entry : juce::RangedDirectoryIterator (searchFolder, true))
        if (entry.getFile() == first || entry.getFile() == second)
        {
            metFirst = entry.getFile();
            break;
        }

    const auto values = sampleValues (document);
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0], metFirst.getFullPathName());
    EXPECT_EQ (values[1], values[0]);
    EXPECT_EQ (values[2], values[0]);
}

TEST_F (SfzSamplePathRelocatorTest, ReusesTheIndexUntilAFolderInTheTreeChanges)
{
    temp.writeText ("S/sub/a.wav", "x");
    countBuildsOf (searchFolder);

    auto first = parse ("<region> sample=a.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (first, searchFolder);
    EXPECT_EQ (builds.load(), 1);

    auto unchanged = parse ("<region> sample=a.wav\n<region> sample=b.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (unchanged, searchFolder);
    EXPECT_EQ (builds.load(), 1);
    EXPECT_EQ (sampleValues (unchanged)[1], "b.wav");

    // Adding a file changes the sub-folder's time; it is set explicitly as well, since two writes within
    // one tick of the file system's clock could leave the time as it was.
    const auto added = temp.writeText ("S/sub/b.wav", "x");
    ASSERT_TRUE (added.getParentDirectory().setLastModificationTime (juce::Time (2001, 0, 1, 12, 0)));

    auto afterChange = parse ("<region> sample=a.wav\n<region> sample=b.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (afterChange, searchFolder);
    EXPECT_EQ (builds.load(), 2);
    EXPECT_EQ (sampleValues (afterChange)[1], added.getFullPathName());
}

TEST_F (SfzSamplePathRelocatorTest, FollowsLinksButFinishesOnLinkCycles)
{
    const auto real = temp.writeText ("S/deep/k.wav", "x");
    const auto shared = temp.writeText ("Shared/z.wav", "x");
    // Two links to the folder itself would make a walk that follows every link grow exponentially.
    ASSERT_TRUE (searchFolder.createSymbolicLink (searchFolder.getChildFile ("self1"), false));
    ASSERT_TRUE (searchFolder.createSymbolicLink (searchFolder.getChildFile ("self2"), false));
    ASSERT_TRUE (juce::File::createSymbolicLink (searchFolder.getChildFile ("deep/up"), "..", false));
    ASSERT_TRUE (shared.getParentDirectory().createSymbolicLink (searchFolder.getChildFile ("shared"), false));

    auto document = parse ("<region> sample=k.wav\n<region> sample=z.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (document, searchFolder);

    const auto values = sampleValues (document);
    EXPECT_EQ (values[0], real.getFullPathName());
    EXPECT_EQ (values[1], searchFolder.getChildFile ("shared/z.wav").getFullPathName());
}

TEST_F (SfzSamplePathRelocatorTest, FoldersWhoseNamesDifferOnlyInCaseKeepSeparateIndexes)
{
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "file names are not case-sensitive here";

    const auto upper = temp.writeText ("Lib/x/a.wav", "x");
    const auto lower = temp.writeText ("lib/y/a.wav", "x");

    auto first = parse ("<region> sample=a.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (first, upper.getParentDirectory().getParentDirectory());
    auto second = parse ("<region> sample=a.wav", sfzFile);
    SfzSamplePathRelocator::relocateMissingSamples (second, lower.getParentDirectory().getParentDirectory());

    EXPECT_EQ (sampleValues (first)[0], upper.getFullPathName());
    EXPECT_EQ (sampleValues (second)[0], lower.getFullPathName());
}

// The second load starts while the first is inside its scan, and the scan goes on only once the second
// waits for it: both must end with the one index.
TEST_F (SfzSamplePathRelocatorThreaded, ConcurrentLoadsOfOneFolderShareOneScan)
{
    const auto sample = temp.writeText ("S/deep/c4.wav", "x");
    holdFirstScanUntilAnotherWaits();

    auto firstDocument = parse ("<region> sample=c4.wav", sfzFile);
    auto secondDocument = parse ("<region> sample=C4.WAV", sfzFile);
    runWhileFirstScanIsHeld ([&] { SfzSamplePathRelocator::relocateMissingSamples (firstDocument, searchFolder); },
                             [&] { SfzSamplePathRelocator::relocateMissingSamples (secondDocument, searchFolder); });

    EXPECT_EQ (builds.load(), 1);
    EXPECT_EQ (sampleValues (firstDocument)[0], sample.getFullPathName());
    EXPECT_EQ (sampleValues (secondDocument)[0], sample.getFullPathName());
}

// A scan that fails (here: throws while another load waits for it) must not leave the waiting load stuck;
// the waiter scans the folder itself.
TEST_F (SfzSamplePathRelocatorThreaded, AFailedScanReleasesTheLoadsWaitingForIt)
{
    const auto sample = temp.writeText ("S/deep/c4.wav", "x");
    holdFirstScanUntilAnotherWaits ([] { throw std::runtime_error ("scan failed"); });

    auto firstDocument = parse ("<region> sample=c4.wav", sfzFile);
    auto secondDocument = parse ("<region> sample=c4.wav", sfzFile);
    std::atomic<bool> firstThrew{ false };
    runWhileFirstScanIsHeld (
        [&]
        {
            try
            {
                SfzSamplePathRelocator::relocateMissingSamples (firstDocument, searchFolder);
            }
            catch (const std::runtime_error&)
            {
                firstThrew = true;
            }
        },
        [&] { SfzSamplePathRelocator::relocateMissingSamples (secondDocument, searchFolder); });

    EXPECT_TRUE (firstThrew.load());
    EXPECT_EQ (builds.load(), 2);
    EXPECT_EQ (sampleValues (firstDocument)[0], "c4.wav");
    EXPECT_EQ (sampleValues (secondDocument)[0], sample.getFullPathName());
}
} // namespace velmora::sfz
