/*
 * Tests the import of SCL scales and KBM keyboard maps and the export back to SCL. An import takes
 * the current scale and returns a new one with an error text, which is empty on success; on
 * failure the scale comes back as it was. An SCL import gives the degree list and twelve cents,
 * and a KBM import then needs such a scale to work out the cents of each note. The expected
 * numbers are worked out from the Werckmeister scale below, which most tests share.
 */
#include "sfz/structure/MicrotuningScaleFileImporter.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora
{
namespace
{
using Importer = MicrotuningScaleFileImporter;
using test::TempFolder;

// Werckmeister III, in cents from equal temperament.
constexpr std::array<double, 12> werckmeisterCents { 0, -9.78, -7.82, -5.87, -9.78, -1.96, -11.73, -3.91, -7.82, -11.73, -3.91, -7.82 };

// Keeps both forms of the scale in step: degree i is 100 * i plus the offset of class i, so degree
// 9 is 900 - 11.73 = 888.27. The list has 13 entries, from the root at 0 to the octave.
MicrotuningScale werckmeister()
{
    MicrotuningScale scale;
    scale.cents = werckmeisterCents;
    scale.degreeCents = { 0.0 };
    for (int i = 1; i < 12; ++i)
        scale.degreeCents.push_back (100.0 * i + werckmeisterCents[(size_t) i]);
    scale.degreeCents.push_back (1200.0);
    scale.active = true;
    return scale;
}

// The fields come in fixed order: map size, first note, last note, middle note, reference note,
// its frequency, octave degree, then one mapping entry a line.
juce::String kbm (const char* frequency = "440", const char* mapping = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n")
{
    return juce::String ("! example.kbm\n12\n0\n127\n60\n69\n") + frequency + "\n12\n! mapping\n" + mapping;
}

TEST (ScalaImportExport, SclFilesGiveDegreesAndTwelveCents)
{
    TempFolder folder;
    const MicrotuningScale equal;

    // 12-TET written as cents, with comments and blank lines around.
    juce::String tet = "! 12tet.scl\n!\n12 equal\n 12\n\n";
    for (int i = 1; i <= 12; ++i)
        tet << " " << (100 * i) << ".0 ! step\n";
    const auto tetResult = Importer::importScl (folder.writeText ("12tet.scl", tet), equal);
    ASSERT_TRUE (tetResult.error.isEmpty()) << tetResult.error;
    // Equal steps leave each of the twelve offsets at 0, so the scale has no active cents although
    // it has a degree list.
    EXPECT_FALSE (tetResult.scale.hasActiveCents());
    // The file lists 12 degrees; the root at 0 is implied and added in front.
    ASSERT_EQ (tetResult.scale.degreeCents.size(), 13u);
    EXPECT_DOUBLE_EQ (tetResult.scale.degreeCents.back(), 1200.0);

    // Five degrees: the nearest degree (octaves up and down included) fills each class, clamped to 100.
    const auto pentatonic = Importer::importSclText ("penta\n5\n200.0\n400.0\n700.0\n900.0\n2\n", equal);
    ASSERT_TRUE (pentatonic.error.isEmpty()) << pentatonic.error;
    // A tie goes to the lower degree: class 1 at 100 lies midway between 0 and 200 and takes 0,
    // which gives -100. Class 6 at 600 is 100 from 700 but 200 from 400, which gives 100.
    const double expected[12] = { 0, -100, 0, -100, 0, -100, 100, 0, -100, 0, -100, 100 };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_DOUBLE_EQ (pentatonic.scale.cents[i], expected[i]) << i;
    EXPECT_FALSE (pentatonic.scale.noteCentsEnabled);
}

// A token with a period is read as cents, one without as a ratio, so "2" means 2/1 and gives 1200.
// Cents may be negative, a ratio may not, and a result beyond the range of a double is refused.
TEST (ScalaImportExport, DegreeTokens)
{
    struct Case
    {
        const char* token;
        double cents; // NaN: the file is refused as an invalid interval
    };
    const auto invalid = std::nan ("");
    const Case cases[] = {
        { "3/2", 701.955000865 },   { "2", 1200.0 },    { "701.955", 701.955 }, { "2/1 ! octave", 1200.0 },
        { "-50.5", -50.5 },         { "0/1", invalid }, { "1/0", invalid },     { "abc", invalid },
        { "1e999", invalid },       { "1.0e999", invalid }, { "x/2", invalid }, { "1e300/1e-300", invalid },
        { "-3/2", invalid },        { "nan.0", invalid },   { "\"3/ 2\"", invalid }, // quotes keep the blank in the token
    };
    for (const auto& c : cases)
    {
        MicrotuningScale current;
        // Differs from the default key of 60, so a key that got reset would show.
        current.key = 62;
        const auto result = Importer::importSclText (juce::String ("one\n1\n") + c.token + "\n", current);
        if (std::isnan (c.cents))
        {
            EXPECT_EQ (result.error, "SCL file contains an invalid interval.") << c.token;
            EXPECT_EQ (result.scale, current) << c.token;
        }
        else
        {
            ASSERT_TRUE (result.error.isEmpty()) << c.token << ": " << result.error;
            // Index 0 is the implied root, so the token's value is at index 1.
            EXPECT_NEAR (result.scale.degreeCents.at (1), c.cents, 1.0e-6) << c.token;
            EXPECT_EQ (result.scale.key, 62);
        }
    }
}

// Each refusal has a fixed text. The count 2147483647 guards the length check, where adding the
// header lines to it in an int would overflow. The map sizes 0 and 1025 lie just outside the
// accepted range; 1024 passes in the BoundedInput test.
TEST (ScalaImportExport, EveryErrorMessageInCheckOrder)
{
    struct Case
    {
        bool kbmFile;
        juce::String text;
        const char* error;
    };
    const auto scale = werckmeister();
    const Case cases[] = {
        { false, "only\n3\n", "SCL file does not contain enough scale degrees." },
        { false, "name\n+3\n100.0\n", "SCL file contains an invalid scale degree count." },
        { false, "name\n0\n100.0\n", "SCL file contains an invalid scale degree count." },
        { false, "name\n3\n100.0\n200.0\n", "SCL file ended before all scale degrees could be imported." },
        { false, "name\n2147483647\n100.0\n", "SCL file ended before all scale degrees could be imported." },
        { false, "name\n2\n100.0\n0/1\n", "SCL file contains an invalid interval." },
        { true, "12\n0\n127\n", "KBM file does not contain a middle note mapping." },
        { true, "12\n0\n127\nC4\n69\n440\n12\n", "KBM file contains an invalid middle note." },
        { true, "12\n0\n127\n60\n69\n440\n", "KBM file does not contain enough mapping fields." },
        { true, "0\n0\n127\n60\n69\n440\n12\n", "KBM file contains invalid mapping fields." },
        { true, "1025\n0\n127\n60\n69\n440\n12\n", "KBM file contains invalid mapping fields." },
        { true, "12\n0\n127\n60\n69\n0\n12\n", "KBM file contains invalid mapping fields." },
        { true, "12\n0\n127\n60\n69\n1e999\n12\n", "KBM file contains invalid mapping fields." },
        { true, "12\n0\n127\n60\n69\nabc\n12\n", "KBM file contains invalid mapping fields." },
        { true, "12\n0\nlast\n60\n69\n440\n12\n", "KBM file contains invalid mapping fields." },
    };
    for (const auto& c : cases)
    {
        const auto result = c.kbmFile ? Importer::importKbmText (c.text, scale) : Importer::importSclText (c.text, scale);
        EXPECT_EQ (result.error, c.error) << c.text;
        // A refused import returns the given scale, so a caller that stores the result loses
        // nothing.
        EXPECT_EQ (result.scale, scale) << c.text;
    }

    // A keyboard map needs a scale first; a 24-step scale counts even with all twelve cents at 0.
    const MicrotuningScale equal;
    EXPECT_EQ (Importer::importKbmText (kbm(), equal).error, "Load an SCL scale before applying a KBM keyboard map.");
    MicrotuningScale quarterTones;
    for (int k = 0; k <= 24; ++k)
        quarterTones.degreeCents.push_back (50.0 * k);
    EXPECT_TRUE (Importer::importKbmText (kbm(), quarterTones).error.isEmpty());
}

// Note cents are offsets from equal temperament at A4 = 440 Hz, and the reference note is fixed
// first. Note 69 is degree 9 at 888.27, so note 60 lies 888.27 below it instead of 900 and gets
// 11.73. Note 61 gets 90.22 - 888.27 + 800 = 1.95.
TEST (ScalaImportExport, KeyboardMapOnWerckmeister)
{
    const auto scale = werckmeister();
    const auto at440 = Importer::importKbmText (kbm(), scale);
    ASSERT_TRUE (at440.error.isEmpty()) << at440.error;
    EXPECT_TRUE (at440.scale.noteCentsEnabled);
    EXPECT_EQ (at440.scale.key, 60);
    EXPECT_NEAR (at440.scale.noteCents[69], 0.0, 1.0e-9);
    EXPECT_NEAR (at440.scale.noteCents[60], 11.73, 1.0e-9);
    EXPECT_NEAR (at440.scale.noteCents[61], 1.95, 1.0e-9);
    // An octave above the middle note the map repeats one octave higher: 1200 - 888.27 - 300 is
    // again 11.73.
    EXPECT_NEAR (at440.scale.noteCents[72], 11.73, 1.0e-9);

    const auto at432 = Importer::importKbmText (kbm ("432.0"), scale);
    ASSERT_TRUE (at432.error.isEmpty());
    // 1200 * log2 (432 / 440) is about -31.77, and a lower reference moves every note by that
    // amount.
    for (size_t n = 0; n < 128; ++n)
        EXPECT_NEAR (at432.scale.noteCents[n] - at440.scale.noteCents[n], -31.77, 0.005) << n;

    // "x" in either case leaves a key unmapped: 100 cents a key from the middle note, on the same reference.
    const auto unmapped = Importer::importKbmText (kbm ("440", "0\nX\n2\nx\n4\n5\n6\n7\n8\n9\n10\n11\n"), scale);
    ASSERT_TRUE (unmapped.error.isEmpty());
    // 100 is the key's distance from the middle note, 888.27 the degree of the reference note and
    // 800 the equal distance from note 61 up to 69, which gives 11.73.
    EXPECT_NEAR (unmapped.scale.noteCents[61], 100.0 - 888.27 + 800.0, 1.0e-9);
    EXPECT_NEAR (unmapped.scale.noteCents[63], 300.0 - 888.27 + 600.0, 1.0e-9);
    EXPECT_NEAR (unmapped.scale.noteCents[62], at440.scale.noteCents[62], 1.0e-9);

    // Notes outside first..last keep the values they had.
    auto tuned = scale;
    // Note 20 lies just below the first note of the map, 21, and note 100 just above the last, 99.
    tuned.noteCents[20] = 33.0;
    tuned.noteCents[100] = -12.0;
    const auto partial = Importer::importKbmText ("12\n21\n99\n60\n69\n440\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", tuned);
    ASSERT_TRUE (partial.error.isEmpty());
    EXPECT_EQ (partial.scale.noteCents[20], 33.0);
    EXPECT_EQ (partial.scale.noteCents[100], -12.0);
    EXPECT_NEAR (partial.scale.noteCents[60], 11.73, 1.0e-9);
}

TEST (ScalaImportExport, BoundedInput)
{
    const auto scale = werckmeister();

    // A map size at the cap with only two entries stores just those; the rest are unmapped.
    const auto large = Importer::importKbmText ("1024\n0\n127\n60\n60\n440\n1024\n0\n1\n", scale);
    ASSERT_TRUE (large.error.isEmpty()) << large.error;
    // Taking away the offset of note 60 removes the shift that comes from putting 440 Hz on that
    // note, so only the steps of the scale remain.
    const auto fromMiddle = [&] (size_t n) { return large.scale.noteCents[n] - large.scale.noteCents[60]; };
    // Note 61 uses the second entry, degree 1 at 90.22. Notes 62 and 59 have no entry and fall
    // back to 100 cents a key, which leaves no difference from note 60.
    EXPECT_NEAR (fromMiddle (61), 90.22 - 100.0, 1.0e-9);
    EXPECT_NEAR (fromMiddle (62), 0.0, 1.0e-9);
    EXPECT_NEAR (fromMiddle (59), 0.0, 1.0e-9);
    for (const auto cents : large.scale.noteCents)
        EXPECT_TRUE (std::isfinite (cents));

    // Files over a mebibyte are refused unread, with the first message of their kind.
    TempFolder folder;
    // The text before the two mebibytes of blanks is a complete SCL scale, so only the size can be
    // the reason for refusing it.
    const auto huge = std::string ("name\n1\n2/1\n") + std::string (2 << 20, ' ');
    const auto sclFile = folder.writeBytes ("huge.scl", huge.data(), huge.size());
    const auto kbmFile = folder.writeBytes ("huge.kbm", huge.data(), huge.size());
    EXPECT_EQ (Importer::importScl (sclFile, scale).error, "SCL file does not contain enough scale degrees.");
    EXPECT_EQ (Importer::importKbm (kbmFile, scale).error, "KBM file does not contain a middle note mapping.");
}

TEST (ScalaImportExport, ExportText)
{
    // The root at 0 is left out and the count is 12, although the list has 13 entries, because
    // readers of the format imply the root.
    const auto expected = "! werck.scl\n! Exported from Velmora\nVelmora microtuning\n12\n!\n"
                          " 90.22\n 192.18\n 294.13\n 390.22\n 498.04\n 588.27\n 696.09\n 792.18\n 888.27\n 996.09\n 1092.18\n 1200.0\n";
    EXPECT_EQ (Importer::exportSclText (werckmeister(), "werck.scl"), expected);

    // Without a degree list the twelve cents are written, never the root's own offset, then the octave.
    MicrotuningScale twelve;
    // The root's 7 must not move the others: class 1 is written as 100 + 13.69 = 113.69 and class
    // 11 as 1100 - 3.25 = 1096.75.
    twelve.cents = std::array<double, 12> { 7, 13.69, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3.25 };
    twelve.active = true;
    const auto text = Importer::exportSclText (twelve, "t.scl");
    EXPECT_TRUE (text.contains ("\n12\n!\n 113.69\n 200.0\n")) << text;
    EXPECT_TRUE (text.endsWith (" 1096.75\n 1200.0\n")) << text;

    // Per-note cents are written relative to the key.
    MicrotuningScale perNote;
    perNote.noteCentsEnabled = true;
    perNote.key = 62;
    perNote.noteCents[62] = 10.0;
    perNote.noteCents[63] = -5.0;
    perNote.active = true;
    // Here the key's own offset is taken away: note 63 gives 100 - 5 - 10 = 85 and note 64 gives
    // 200 + 0 - 10 = 190.
    EXPECT_TRUE (Importer::exportSclText (perNote, "p.scl").contains ("!\n 85.0\n 190.0\n"));

    // What the export writes imports back to the same degrees.
    const auto back = Importer::importSclText (Importer::exportSclText (werckmeister(), "w.scl"), MicrotuningScale());
    ASSERT_TRUE (back.error.isEmpty());
    ASSERT_EQ (back.scale.degreeCents.size(), werckmeister().degreeCents.size());
    for (size_t i = 0; i < back.scale.degreeCents.size(); ++i)
        EXPECT_NEAR (back.scale.degreeCents[i], werckmeister().degreeCents[i], 1.0e-9) << i;
    // The twelve cents aren't in the exported text; the import derives them again from the nearest
    // degrees.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR (back.scale.cents[i], werckmeister().cents[i], 1.0e-9) << i;
}

// The export changes the extension to .scl, so the file it writes may not be the one the save
// dialog asked about. Whether to ask again depends on two things: the target differs from the
// chosen file, and it exists.
TEST (ScalaImportExport, ExportTargetNeverReplacesAFileUnasked)
{
    TempFolder folder;
    const auto chosenTxt = folder.getFolder().getChildFile ("tuning.txt");
    const auto target = Importer::sclExportTarget (chosenTxt);
    EXPECT_EQ (target.getFileName(), "tuning.scl");
    // Nothing has been written yet, so there is no file to replace.
    EXPECT_FALSE (Importer::exportNeedsOverwriteConfirmation (chosenTxt));

    ASSERT_TRUE (Importer::writeSclText (target, "a\nb\n"));
    // Line ends are written as CR LF whatever the text holds, which the line reader accepts as
    // well.
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\n");
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes[0], 'a'); // no byte order mark

    // The dialog asked about tuning.txt; tuning.scl now exists, so writing it needs a confirmation.
    EXPECT_TRUE (Importer::exportNeedsOverwriteConfirmation (chosenTxt));
    // The dialog already asked about a chosen .scl file itself.
    EXPECT_FALSE (Importer::exportNeedsOverwriteConfirmation (target));

    // A folder can't be opened as a file to write, and the failure must reach the caller as false.
    EXPECT_FALSE (Importer::writeSclText (folder.getFolder(), "x"));
}
} // namespace
} // namespace velmora
