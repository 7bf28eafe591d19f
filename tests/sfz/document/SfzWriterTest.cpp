#include "sfz/document/SfzWriter.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/ReplacementTargets.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace velmora::sfz
{
namespace
{
using test::describeBlocks;

SfzBlock& addBlockWith (SfzDocument& document, SfzHeaderType type,
                        std::initializer_list<std::pair<const char*, const char*>> opcodes)
{
    auto& block = document.addBlock (type, 0);
    for (const auto& [name, value] : opcodes)
        block.addOpcode (name, value, 0);

    return block;
}

TEST (SfzWriter, WritesGoldenText)
{
    SfzDocument document;
    addBlockWith (document, SfzHeaderType::control, { { "default_path", "Samples/Piano Set/" } });
    addBlockWith (document, SfzHeaderType::region,
                  { { "sample", "Piano C4.wav" },
                    { "lokey", "60" },
                    { "chord", "0 12 24" },
                    { "label", "My \"big\" pad" },
                    { "xf_name", "say \"hi\" now" },
                    { "tabbed", "a\tb" },
                    { "lokey", "61" } });
    addBlockWith (document, SfzHeaderType::group, {});
    addBlockWith (document, SfzHeaderType::unknown, { { "master_label", "Strings A" } }).headerWord = "master";
    addBlockWith (document, SfzHeaderType::unknown, {});

    EXPECT_EQ (SfzWriter().writeToString (document, "  Velmora test  "), "// Velmora test\n"
                                                                         "\n"
                                                                         "<control>\n"
                                                                         "default_path=Samples/Piano Set/\n"
                                                                         "\n"
                                                                         "<region>\n"
                                                                         "sample=Piano C4.wav\n"
                                                                         "lokey=60\n"
                                                                         "chord=\"0 12 24\"\n"
                                                                         "label=My \"big\" pad\n"
                                                                         "xf_name=\"say \\\"hi\\\" now\"\n"
                                                                         "tabbed=\"a\tb\"\n"
                                                                         "lokey=61\n"
                                                                         "\n"
                                                                         "<group>\n"
                                                                         "\n"
                                                                         "<master>\n"
                                                                         "master_label=Strings A\n"
                                                                         "\n"
                                                                         "<unknown>\n"
                                                                         "\n");
}

// Lines of any length are written alike, whether a value is copied as it is, quoted for a space, or
// goes through the general path (a long name or value, a quote).
TEST (SfzWriter, LongLinesAreWrittenAsShortOnes)
{
    for (const int length : { 1, 250, 490, 505, 506, 507, 508, 509, 510, 511, 512, 600, 5000 })
    {
        SCOPED_TRACE (length);
        const auto longText = juce::String::repeatedString ("x", length);
        const auto spaced = juce::String::repeatedString ("y", length) + " z";

        SfzDocument document;
        auto& block = document.addBlock (SfzHeaderType::region, 0);
        block.addOpcode ("plain", longText, 0);
        block.addOpcode ("spaced", spaced, 0);
        block.addOpcode ("label", spaced, 0);
        block.addOpcode ("n" + longText, "1", 0);
        block.addOpcode ("n" + longText + "b", "a b", 0);
        block.addOpcode ("quoted", longText + "\"q", 0);

        const auto expected = "<region>\nplain=" + longText + "\nspaced=\"" + spaced + "\"\nlabel=" + spaced + "\nn"
                              + longText + "=1\nn" + longText + "b=\"a b\"\nquoted=" + longText + "\"q\n\n";
        EXPECT_EQ (SfzWriter().writeToString (document, {}), expected);
    }
}

TEST (SfzWriter, WritesHeaderWords)
{
    struct Case
    {
        const char* name;
        SfzHeaderType type;
        const char* headerWord;
        const char* expected;
    };

    for (const auto& c : { Case{ "Control", SfzHeaderType::control, "", "<control>\n\n" },
                           Case{ "Global", SfzHeaderType::global, "", "<global>\n\n" },
                           Case{ "Group", SfzHeaderType::group, "", "<group>\n\n" },
                           Case{ "Region", SfzHeaderType::region, "", "<region>\n\n" },
                           Case{ "KnownTypeIgnoresWord", SfzHeaderType::region, "master", "<region>\n\n" },
                           Case{ "UnknownKeepsWord", SfzHeaderType::unknown, "effect", "<effect>\n\n" },
                           Case{ "UnknownWithoutWord", SfzHeaderType::unknown, "", "<unknown>\n\n" },
                           Case{ "OutOfRangeType", static_cast<SfzHeaderType> (9), "", "<unknown>\n\n" } })
    {
        SCOPED_TRACE (c.name);
        SfzDocument document;
        document.addBlock (c.type, 1).headerWord = c.headerWord;
        EXPECT_EQ (SfzWriter().writeToString (document, {}), c.expected);
    }
}

TEST (SfzWriter, WritesCommentOnlyWhenNotBlank)
{
    struct Case
    {
        const char* name;
        const char* comment;
        bool hasBlock;
        const char* expected;
    };

    for (const auto& c : { Case{ "Blank", "  \t ", true, "<region>\n\n" },
                           Case{ "Trimmed", "  Pads  ", true, "// Pads\n\n<region>\n\n" },
                           Case{ "LineBreaksBecomeBlanks", "one\r\n<region>\nsample=x.wav", true,
                                 "// one  <region> sample=x.wav\n\n<region>\n\n" },
                           Case{ "NoBlocks", "Pads", false, "// Pads\n\n" }, Case{ "NothingAtAll", "", false, "" } })
    {
        SCOPED_TRACE (c.name);
        SfzDocument document;
        if (c.hasBlock)
            document.addBlock (SfzHeaderType::region, 1);

        EXPECT_EQ (SfzWriter().writeToString (document, c.comment), c.expected);
    }
}

// Values come from editor fields; a label holding a line break must not add blocks to the file.
TEST (SfzWriter, LineBreaksInValuesCannotAddBlocks)
{
    SfzDocument document;
    addBlockWith (document, SfzHeaderType::region,
                  { { "region_label", "x\n<region>\nsample=evil.wav" }, { "tune", "1\r\n<group>" } });

    const auto text = SfzWriter().writeToString (document, {});
    EXPECT_EQ (text, "<region>\n"
                     "region_label=\"x <region> sample=evil.wav\"\n"
                     "tune=\"1  <group>\"\n"
                     "\n");

    // A header inside a value would start a block on reading, so such a label is quoted and comes back
    // whole, and no header comes out of it.
    const auto reread = SfzParser().parseText (text, {});
    EXPECT_EQ (describeBlocks (reread.document, false),
               "<region> | region_label=x <region> sample=evil.wav | tune=1  <group>");
}

// The parser reads no escapes, so the text after a quote inside a quoted value is read as more of the
// line; a "<" there would start a header. Whatever a value holds, its line must give no block and no
// warning, and a value that some form keeps whole must come back whole.
// A value the parser reads otherwise than written (a key with a plus sign, a number with an opcode glued
// to it) is kept as it was read: it warns on the first reading only, and its print reads back as the same
// document without warnings.
TEST (SfzWriter, APrintOfValuesReadAsOtherPlayersReadThemReadsBackWithoutWarnings)
{
    struct Case
    {
        const char* text;
        const char* reading;   // describeBlocks of the first reading
        const char* rereading; // and of its print read back (a block without a word is written "<unknown>")
    };

    for (const auto& c : {
             Case{ "<>key=+6", "<unknown> | key=6", "<unknown:unknown> | key=6" },
             Case{ "<region> lokey=+60 hikey=+72 sample=a.wav", "<region> | lokey=60 | hikey=72 | sample=a.wav",
                   "<region> | lokey=60 | hikey=72 | sample=a.wav" },
         })
    {
        SCOPED_TRACE (c.text);
        const auto parsed = SfzParser().parseText (c.text, {});
        EXPECT_NE (parsed.warnings, "");
        EXPECT_EQ (describeBlocks (parsed.document, false), juce::String (c.reading));

        const auto reread = SfzParser().parseText (SfzWriter().writeToString (parsed.document, {}), {});
        EXPECT_EQ (reread.warnings, "");
        EXPECT_EQ (describeBlocks (reread.document, false), juce::String (c.rereading));
    }
}

TEST (SfzWriter, AwkwardValuesAddNoBlocksOnReading)
{
    struct Case
    {
        const char* name;
        const char* opcode;
        const char* value;
        const char* line;    // as written
        const char* reading; // describeBlocks of the line read back
    };

    for (const auto& c : {
             Case{ "QuoteBeforeBracket", "q", "x\"< y\\\"2", "q=x\"< y\\\"2", "<region> | q=x\"< y\\\"2" },
             Case{ "QuoteThenHeader", "note", "a\" <region> sample=evil.wav", "note=\"a' <region> sample=evil.wav\"",
                   "<region> | note=a' <region> sample=evil.wav" },
             Case{ "LabelWithQuotesAndHeader", "label", "My \"A\" <group>", "label=\"My 'A' <group>\"",
                   "<region> | label=My 'A' <group>" },
             Case{ "SplitLabelWithBracketAfterQuotedPart", "label", "a b=\"x\" <e", "label=\"a b='x' <e\"",
                   "<region> | label=a b='x' <e" },
             Case{ "InnerQuotesWithoutBracketKeepTheirForm", "note", "say \"hi\" now", "note=\"say \\\"hi\\\" now\"",
                   "<region> | note=say \\" },
             Case{ "QuoteWithoutBlank", "note", "a\"<b", "note=a\"<b", "<region> | note=a\"<b" },
             Case{ "LeadingQuoteBeforeHeaderWord", "note", "\"<region>", "note=\"<region>",
                   "<region> | note=<region>" },
             Case{ "HeaderWordAsWholeValue", "tune", "<region>", "tune=<region>", "<region> | tune=<region>" },
             Case{ "BracketsWithoutBlank", "sample", "a<b>.wav", "sample=a<b>.wav", "<region> | sample=a<b>.wav" },
             Case{ "Backslashes", "sample", "C:\\Samples\\a b.wav", "sample=C:\\Samples\\a b.wav",
                   "<region> | sample=C:\\Samples\\a b.wav" },
             Case{ "BackslashBeforeBlank", "note", "a\\ b\\", "note=\"a\\ b\\\"", "<region> | note=a\\ b\\" },
             Case{ "EqualsWithBlanks", "note", "a = b", "note=\"a = b\"", "<region> | note=a = b" },
             Case{ "TrailingAndLeadingBlanks", "note", "  x y  ", "note=\"x y\"", "<region> | note=x y" },
             Case{ "LineBreakBeforeQuotedHeader", "label", "a\"\n<group>", "label=\"a' <group>\"",
                   "<region> | label=a' <group>" },
         })
    {
        SCOPED_TRACE (c.name);
        SfzDocument document;
        addBlockWith (document, SfzHeaderType::region, { { c.opcode, c.value } });

        const auto text = SfzWriter().writeToString (document, {});
        EXPECT_EQ (text, juce::String ("<region>\n") + c.line + "\n\n");

        const auto reread = SfzParser().parseText (text, {});
        EXPECT_EQ (reread.warnings, "");
        EXPECT_EQ (describeBlocks (reread.document, false), c.reading);
    }
}

struct RoundTripCase
{
    const char* name;
    std::function<void (SfzDocument&)> build;
    const char* expected; // describeBlocks without line numbers after write and parse; null: unchanged
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

const RoundTripCase roundTripCases[] = {
    { "PlainValuesSurvive",
      [] (SfzDocument& d)
      {
          addBlockWith (d, SfzHeaderType::control, { { "default_path", "My Samples/" } });
          addBlockWith (d, SfzHeaderType::global, { { "global_label", "A B" }, { "volume", "-6" } });
          addBlockWith (d, SfzHeaderType::group, {});
          addBlockWith (d, SfzHeaderType::region,
                        { { "sample", "Piano C4 soft.wav" },
                          { "chord", "0 12 24" },
                          { "label", "x=y" },
                          { "empty", "" },
                          { "lokey", "1" },
                          { "lokey", "2" } });
      },
      nullptr },
    { "UnknownWordSurvives",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::unknown, { { "fx", "1" } }).headerWord = "effect";
      },
      nullptr },
    { "UnknownWithoutWordComesBackAsUnknown", [] (SfzDocument& d) { addBlockWith (d, SfzHeaderType::unknown, {}); },
      "<unknown:unknown>" },
    { "SemicolonCutsValue",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "sample", "Kick;1.wav" } });
      },
      "<region> | sample=Kick" },
    { "DoubleSlashCutsQuotedValue",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "note", "see a//b c" } });
      },
      "<region> | note=see a" },
    { "BareValueWithNameAndEqualsSplits",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "label", "Pad lokey=5" } });
      },
      "<region> | label=Pad | lokey=5" },
    { "InnerQuoteCutsQuotedValue",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "note", "say \"hi\" now" } });
      },
      "<region> | note=say \\" },
    { "BareValueStartingWithQuote",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "sample", "\"a\" b.wav" } });
      },
      "<region> | sample=a" },
    { "LineBreakComesBackAsBlank",
      [] (SfzDocument& d) {
          addBlockWith (d, SfzHeaderType::region, { { "label", "one\ntwo" } });
      },
      "<region> | label=one two" },
};

class SfzWriterRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (SfzWriterRoundTrip, ParsesBackAsDocumented)
{
    const auto& c = GetParam();
    SfzDocument document;
    c.build (document);

    const auto reread = SfzParser().parseText (SfzWriter().writeToString (document, "comment"), {});

    EXPECT_EQ (reread.error, "");
    EXPECT_EQ (reread.warnings, "");
    EXPECT_EQ (describeBlocks (reread.document, false),
               c.expected != nullptr ? juce::String (c.expected) : describeBlocks (document, false));
    EXPECT_EQ (test::findIndexInvariantBreak (reread.document), "");
}

INSTANTIATE_TEST_SUITE_P (SfzWriter, SfzWriterRoundTrip, ::testing::ValuesIn (roundTripCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

SfzDocument makeSmallDocument()
{
    SfzDocument document;
    addBlockWith (document, SfzHeaderType::region, { { "sample", "Pad.wav" }, { "lokey", "60" } });
    document.sourceFile = juce::File ("/lib/inst/source.sfz");
    return document;
}

TEST (SfzWriter, SavesUnderSfzName)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* written;
    };

    for (const auto& c :
         { Case{ "TxtBecomesSfz", "Pads.txt", "Pads.sfz" }, Case{ "UpperCaseSfzKept", "Pads.SFZ", "Pads.SFZ" },
           Case{ "NoExtensionGainsOne", "Pads", "Pads.sfz" },
           Case{ "InSubfolderThatExists", "sub/Pads.sfz", "sub/Pads.sfz" } })
    {
        SCOPED_TRACE (c.name);
        const test::TempFolder temp;
        temp.getFolder().getChildFile ("sub").createDirectory();
        const auto document = makeSmallDocument();
        juce::String error ("stale");

        ASSERT_TRUE (SfzWriter().writeToFile (document, temp.getFolder().getChildFile (c.target), "Pads", &error));
        EXPECT_EQ (error, "");
        EXPECT_EQ (document.sourceFile, juce::File ("/lib/inst/source.sfz"));

        const auto written = temp.getFolder().getChildFile (c.written);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (written.loadFileAsData (bytes));
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                   "// Pads\n\n<region>\nsample=Pad.wav\nlokey=60\n\n"); // no BOM, no CR

        if (juce::String (c.target) != c.written)
        {
            EXPECT_FALSE (temp.getFolder().getChildFile (c.target).exists());
        }
    }
}

TEST (SfzWriter, ReplacesExistingFileWhole)
{
    const test::TempFolder temp;
    const auto target = temp.writeText ("Pads.sfz", juce::String::repeatedString ("old text\n", 1000));

    ASSERT_TRUE (SfzWriter().writeToFile (makeSmallDocument(), target, {}, nullptr));
    EXPECT_EQ (target.loadFileAsString(), "<region>\nsample=Pad.wav\nlokey=60\n\n");
    EXPECT_EQ (temp.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SfzWriter, SaveFailuresReportErrors)
{
    const test::TempFolder temp;
    const auto blocker = temp.writeText ("blocker", "a file where a folder should be");
    const auto folder = temp.getFolder().getChildFile ("Folder.sfz");
    temp.writeText ("Folder.sfz/keep.wav", "RIFF");

    struct Case
    {
        const char* name;
        bool isEmptyDocument;
        juce::File target;
        juce::String error;
    };

    // Each names the path and what is wrong with it (before, all three said "Could not write SFZ file.").
    for (const auto& c :
         { Case{ "EmptyDocument", true, temp.getFolder().getChildFile ("Empty.sfz"), "No SFZ document is loaded." },
           Case{ "FolderIsAFile", false, blocker.getChildFile ("Pads.sfz"),
                 "Could not write the SFZ file: cannot look at " + blocker.getChildFile ("Pads.sfz").getFullPathName()
                     + ": Not a directory." },
           Case{ "TargetIsAFolder", false, folder,
                 "Could not write the SFZ file: " + folder.getFullPathName() + " is a folder, not a file that can be replaced." } })
    {
        SCOPED_TRACE (c.name);
        const auto document = c.isEmptyDocument ? SfzDocument() : makeSmallDocument();

        juce::String error ("stale");
        EXPECT_FALSE (SfzWriter().writeToFile (document, c.target, {}, &error));
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (SfzWriter().writeToFile (document, c.target, {}, nullptr));
        EXPECT_FALSE (c.target.existsAsFile());
    }

    EXPECT_EQ (blocker.loadFileAsString(), "a file where a folder should be");
    EXPECT_TRUE (folder.getChildFile ("keep.wav").existsAsFile());
}

// A save never writes into a device, FIFO or folder at its path, follows a link to the file it names
// and keeps that file's permission bits.
TEST (SfzWriter, SavesOnlyOverRegularFiles)
{
    test::checkReplacementTargets (
        [] (const juce::File& target, juce::String& error)
        { return SfzWriter().writeToFile (makeSmallDocument(), target, {}, &error); },
        false, ".sfz");
}

/** Limits the size of files this process may write, like a nearly full disk, until destroyed. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead
        getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

// JUCE's File::replaceWithText moves a partly written temporary file over the target anyway.
TEST (SfzWriter, FailedWriteLeavesExistingFileAsItWas)
{
    const test::TempFolder temp;
    const auto target = temp.writeText ("Pads.sfz", "<region>\nsample=old.wav\n");

    SfzDocument large;
    auto& block = large.addBlock (SfzHeaderType::region, 1);
    for (int i = 0; i < 20000; ++i)
        block.addOpcode ("label", "a label of some length " + juce::String (i), 1);

    juce::String error;
    {
        const ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (SfzWriter().writeToFile (large, target, {}, &error));
    }

    EXPECT_TRUE (error.startsWith ("Could not write the SFZ file: " + temp.getFolder().getFullPathName())) << error;
    EXPECT_TRUE (error.endsWith (" could not be written.")) << error;
    EXPECT_EQ (target.loadFileAsString(), "<region>\nsample=old.wav\n");
    EXPECT_EQ (temp.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
// On a full disk the message names the disk being full and the file, and the file stays as it was.
TEST (SfzWriter, AFullDiskIsNamedAsSuch)
{
    const test::TempFolder temp;
    const auto disk = temp.getFolder().getChildFile ("disk");
    ASSERT_TRUE (disk.createDirectory());

    SfzDocument large;
    auto& block = large.addBlock (SfzHeaderType::region, 1);
    for (int i = 0; i < 80000; ++i)
        block.addOpcode ("label", "a label of some length " + juce::String (i), 1);

    const auto code = test::inTwoMegabyteFileSystem (disk,
                                                     [&]
                                                     {
                                                         const auto target = disk.getChildFile ("Pads.sfz");
                                                         juce::String error;
                                                         if (SfzWriter().writeToFile (large, target, {}, &error))
                                                             return 1;
                                                         if (error != "Could not write the SFZ file: " + target.getFullPathName()
                                                                          + " could not be written: the disk is full.")
                                                             return 2;
                                                         return disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0 ? 0 : 3;
                                                     });
    if (code == 77)
        GTEST_SKIP() << "no user and mount namespaces here to mount a small file system in";

    EXPECT_EQ (code, 0) << "1: written, 2: another message, 3: something left on the disk";
}
} // namespace
} // namespace velmora::sfz
