/*
 * Checks that listing the presets of an SF2 file and importing one of them agree on indexes,
 * errors and warnings. Each test builds a font in memory, writes it to a temporary folder and
 * hands the resulting file to listPresets and importPreset. The preset index links the two calls:
 * a list entry carries the value that importPreset takes. Each call uses a fresh importer, so no
 * importer object carries anything over from the listing to the import.
 */
#include "tests/importers/sf2/Sf2TestFiles.h"

#include "tests/support/ByteBuilder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmora::test;
using velmora::sf2::SampleMapImporter;

TEST (Sf2SampleMapImporter, ListsPresetsInFileOrderWithTheirHeaderIndex)
{
    auto spec = pianoSpec();
    // The middle preset shows that "eop" is skipped in lower case too. Two entries remain, and
    // they keep the header indexes 0 and 2 instead of being renumbered 0 and 1.
    spec.presets = { { "Grand", 3, 0, { { Sf2Spec::gen (41, 0) } } },
                     { "eop", 4, 0, { { Sf2Spec::gen (41, 0) } } },
                     { "Kit", 0, 128, { { Sf2Spec::gen (41, 0) } } } };
    TempFolder folder;
    const auto bytes = writeSf2 (spec);
    const auto file = folder.writeBytes ("set.sf2", bytes.data(), bytes.size());

    const auto list = SampleMapImporter().listPresets (file);
    ASSERT_EQ (list.error, "");
    ASSERT_EQ (list.presets.size(), 2u);
    EXPECT_EQ (list.presets[0].presetIndex, 0);
    EXPECT_EQ (list.presets[0].name, "Grand");
    EXPECT_EQ (list.presets[0].presetNumber, 3);
    EXPECT_EQ (list.presets[1].presetIndex, 2);
    EXPECT_EQ (list.presets[1].bank, 128);

    // The index passed is 2, not the list position 1. It must reach "Kit", which sits in bank 128,
    // the SF2 percussion bank, hence the drums mode.
    const auto imported = SampleMapImporter().importPreset (file, list.presets[1].presetIndex);
    ASSERT_EQ (imported.error, "");
    EXPECT_EQ (imported.instrument.name, "Kit");
    EXPECT_EQ (imported.instrument.mode, velmora::InstrumentPlaybackMode::drums);
    EXPECT_EQ (imported.instrument.document.sourceFile, file);
}

TEST (Sf2SampleMapImporter, ErrorsAndWarningsOfListingAndImport)
{
    struct Case
    {
        const char* name;
        std::function<void (Sf2Layout&)> edit;
        const char* listError;
        const char* importError;
        const char* warnings;
    };
    // Listing works without audio, so missing sample data fails the import alone. In the first
    // case the four bytes overwrite the start of "Grand", and the zero ends the name before the
    // leftover "d".
    const Case cases[] = {
        { "only a preset named EOP", [] (Sf2Layout& l) { std::copy_n ("EOP\0", 4, l.find ("phdr")->data.begin()); },
          "SF2 file does not contain importable presets.", "Selected SF2 preset is not importable.", "" },
        { "no sample data", [] (Sf2Layout& l) { l.sdta.clear(); }, "", "SF2 file does not contain 16-bit sample data.",
          "" },
        { "a version 3 file lists and imports with the warning",
          [] (Sf2Layout& l) { l.find ("ifil")->data = ByteBuilder().u16le (3).u16le (1).bytes; }, "", "",
          "Imported SF2 has a non-2.x version tag.\n" },
        { "a version 3 file whose preset fails keeps the warning",
          [] (Sf2Layout& l)
          {
              l.find ("ifil")->data = ByteBuilder().u16le (3).u16le (0).bytes;
              // Byte 44 of a sample header is the low byte of the sample type: 0x11 is the mono
              // bit 0x01 plus 0x10. This is the font's single sample, so no region remains.
              l.find ("shdr")->data[44] = 0x11; // compressed
          },
          "", "Selected SF2 preset does not contain importable sample regions.",
          "Imported SF2 has a non-2.x version tag.\n" },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The layout is built anew for each case, so an edit cannot carry over into the next one.
        auto layout = sf2Layout (pianoSpec());
        c.edit (layout);
        const auto bytes = writeSf2 (layout);
        const auto file = folder.writeBytes ("case.sf2", bytes.data(), bytes.size());

        const auto list = SampleMapImporter().listPresets (file);
        EXPECT_EQ (list.error, c.listError);
        EXPECT_EQ (list.warnings, c.warnings);

        const auto imported = SampleMapImporter().importPreset (file, 0);
        EXPECT_EQ (imported.error, c.importError);
        EXPECT_EQ (imported.warnings, c.warnings);
    }
}

TEST (Sf2SampleMapImporter, AFileThatChangedSinceItWasListedIsOutOfRange)
{
    TempFolder folder;
    auto spec = pianoSpec();
    spec.presets.push_back (spec.presets[0]);
    auto bytes = writeSf2 (spec);
    const auto file = folder.writeBytes ("changing.sf2", bytes.data(), bytes.size());
    // Index 1 is valid at this point. The file is then replaced under the same path by one with a
    // single preset, so the import has to check the index against what it reads now.
    ASSERT_EQ (SampleMapImporter().listPresets (file).presets.size(), 2u);

    bytes = writeSf2 (pianoSpec());
    file.replaceWithData (bytes.data(), bytes.size());
    EXPECT_EQ (SampleMapImporter().importPreset (file, 1).error, "Selected SF2 preset is out of range.");
}
} // namespace
