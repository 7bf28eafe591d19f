/*
 * Checks the functions behind offering, locating and downloading the library, and the launcher for
 * web addresses, by comparing tables of inputs with expected results. The offer decision gets
 * plain values and an atomic flag byte, so no dialog, network or installed library takes part.
 * That byte is the state which outlives a call: a shown offer sets a bit in it, and a later call
 * with the same byte answers differently. The file search runs on real folders in a temporary
 * directory, and its steps build on each other, so their order matters. The web launcher gets a
 * callback in place of a real process start.
 */
#include "library/download/LibraryOffer.h"
#include "library/download/WebSiteOpener.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace velmora::releases;
using Action = LibraryOfferStep::Action;

// One row of the decision table. Rows are filled by position, so moving a field shifts the meaning
// of every row, while trailing fields that a row leaves out keep the defaults given here.
struct OfferCase
{
    const char* name;
    bool force = false;
    bool inQuillon = false;
    bool loadInProgress = false;
    bool dialogVisible = false;
    // Three states: no value means that no section is stored, an empty text means silenced while
    // no version was known, and any other text is the version that was silenced.
    std::optional<juce::String> skippedVersion; // "Do Not Remind" stored with this version
    juce::String available;
    bool installedExists = false;
    // Empty while installedExists is true stands for a library file that carries no version.
    juce::String installedVersion;
    bool offerShown = false; // the processor's bit was already set
    Action expected = Action::done;
    // The empty default is a prefix of every text, so rows that leave it out make no claim about
    // the message.
    const char* messageStart = "";
};

TEST (LibraryOfferDecision, Table)
{
    // The four flags after the name are force, inQuillon, loadInProgress and dialogVisible.
    // Together the rows fix an order of precedence: a visible dialog holds back even a forced
    // call, while force passes over a running load, the stored silencing and the bit. notYet is
    // the answer to a passing obstacle, a load or a dialog; done ends the matter.
    const OfferCase cases[] = {
        { "no library, failed check: offered without a version line", false, false, false, false, {}, "", false, "",
          false, Action::showOffer, "The Velmora Library is not installed" },
        { "no library, server 1.1.0", false, false, false, false, {}, "1.1.0", false, "", false, Action::showOffer,
          "The Velmora Library is not installed" },
        { "installed 1.0.0, server 1.0.0", false, false, false, false, {}, "1.0.0", true, "1.0.0", false, Action::done },
        { "installed 1.0.0, server 0.9.0", false, false, false, false, {}, "0.9.0", true, "1.0.0", false, Action::done },
        { "installed 1.0.0, server 1.1.0", false, false, false, false, {}, "1.1.0", true, "1.0.0", false,
          Action::showOffer, "New version of Library available.\n\nInstalled version: 1.0.0\nAvailable version: 1.1.0" },
        { "unversioned installed library", false, false, false, false, {}, "1.1.0", true, "", false, Action::done },
        { "unversioned library, forced", true, false, false, false, {}, "1.1.0", true, "", false, Action::beginDownload },
        { "forced while the dialog shows", true, false, false, true, {}, "1.1.0", false, "", false, Action::notYet },
        { "forced ignores silencing and the bit", true, true, true, false, juce::String ("1.1.0"), "1.1.0", false, "",
          true, Action::beginDownload },
        { "Do Not Remind for 1.1.0, server 1.1.0", false, false, false, false, juce::String ("1.1.0"), "1.1.0", false,
          "", false, Action::done },
        { "Do Not Remind for 1.1.0, server 1.2.0", false, false, false, false, juce::String ("1.1.0"), "1.2.0", false,
          "", false, Action::showOffer, "The Velmora Library is not installed" },
        { "Do Not Remind with the version unknown", false, false, false, false, juce::String (""), "", false, "",
          false, Action::done },
        { "inside Quillon", false, true, false, false, {}, "1.1.0", false, "", false, Action::done },
        { "a load is running", false, false, true, false, {}, "1.1.0", false, "", false, Action::notYet },
        { "another dialog shows", false, false, false, true, {}, "1.1.0", false, "", false, Action::notYet },
        { "second editor of the processor", false, false, false, false, {}, "1.1.0", false, "", true, Action::done },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::XmlElement> section;

        // Tests for the presence of a value, not for text in it. The row with an unknown version
        // stores an empty text and still needs a section, or it would look like a user who never
        // silenced the offer.
        if (c.skippedVersion)
            section = std::make_unique<juce::XmlElement> (doNotRemindSection (nullptr, *c.skippedVersion));

        // Each row gets its own byte, so no row can silence the next. Bit 0 is set from the start
        // as a neighbour that the decision has to leave alone, which works only while
        // fullLibraryOfferBit is some other bit.
        std::atomic<std::uint8_t> flags{ (std::uint8_t) (c.offerShown ? fullLibraryOfferBit | 1 : 1) };
        const auto step = LibraryOfferDecision (c.force, c.inQuillon, c.loadInProgress, c.dialogVisible, section.get(),
                                                c.available, c.installedExists, c.installedVersion, flags);

        EXPECT_EQ (step.action, c.expected) << c.name;
        EXPECT_TRUE (step.message.startsWith (c.messageStart)) << c.name << ": " << step.message;
        // Only a shown offer takes the bit; the other bits stay.
        const bool bitSet = (flags.load() & fullLibraryOfferBit) != 0;
        // The bit is set afterwards if it was set before or if this call showed the offer. A
        // forced download does not take it: the forced row with an unversioned library starts with
        // the bit clear and must end that way.
        EXPECT_EQ (bitSet, c.offerShown || c.expected == Action::showOffer) << c.name;
        EXPECT_EQ (flags.load() & 1, 1) << c.name;

        if (c.expected == Action::showOffer && ! c.installedExists)
        {
            // The version line depends on a known server version: 1.1.0 produces one, the failed
            // check with its empty text does not. Update offers are excluded because their message
            // labels the versions differently.
            EXPECT_EQ (step.message.contains ("\n\nVersion: "), c.available.isNotEmpty()) << c.name;
        }
    }
}

TEST (LibraryOfferDecision, OncePerProcessor)
{
    // Both calls below have the same arguments, so the different answers can come only from the
    // bit that the first call leaves in this shared byte.
    std::atomic<std::uint8_t> flags{ 0 };
    EXPECT_EQ (LibraryOfferDecision (false, false, false, false, nullptr, "1.0.0", false, "", flags).action,
               Action::showOffer);
    EXPECT_EQ (LibraryOfferDecision (false, false, false, false, nullptr, "1.0.0", false, "", flags).action,
               Action::done);
}

TEST (LibraryOfferDecision, DoNotRemindKeepsTheSectionsOtherAttributes)
{
    juce::XmlElement stored ("LibraryDownload");
    stored.setAttribute ("other", "kept");
    // The decision table passes null here, for nothing stored yet. With an existing section, its
    // unrelated attributes have to survive beside the two that silence the offer.
    const auto section = doNotRemindSection (&stored, "");
    EXPECT_EQ (section.getTagName(), "LibraryDownload");
    EXPECT_EQ (section.getStringAttribute ("skipFull"), "1");
    // Reading an absent attribute also gives an empty text, so only this check shows that the
    // unknown version was really stored.
    EXPECT_TRUE (section.hasAttribute ("skipFullVersion"));
    EXPECT_EQ (section.getStringAttribute ("skipFullVersion"), "");
    EXPECT_EQ (section.getStringAttribute ("other"), "kept");
}

TEST (LibraryDownloadProgress, Texts)
{
    // A total of 0 or -1 counts as unknown, whatever has been received. Known totals give a
    // percentage rounded down, so 199 of 200, which is 99.5, shows 99, and the result is held
    // between 0 and 100. The last row, 2^43 of 2^44 - 1 bytes, needs 64-bit arithmetic and lies
    // just above one half.
    const std::tuple<juce::int64, juce::int64, const char*> cases[] = {
        { 0, -1, "Connecting..." }, { 50, 0, "Connecting..." }, { 50, 200, "25%" },   { 0, 200, "0%" },
        { 199, 200, "99%" },        { 200, 200, "100%" },       { 900, 200, "100%" }, { -5, 200, "0%" },
        { (juce::int64) 1 << 43, ((juce::int64) 1 << 44) - 1, "50%" },
    };

    for (const auto& [received, total, text] : cases)
        EXPECT_EQ (downloadProgressText (received, total), text) << received << "/" << total;
}

TEST (InstalledLibraryFile, Search)
{
    velmora::test::TempFolder temp;
    const auto root = temp.getFolder().getChildFile ("root");
    // Only a path for now. The file is written in the last step, so that the searches before it
    // run without it.
    const auto expected = root.getChildFile ("Library.sfzlib");
    const auto configured = temp.getFolder().getChildFile ("configured");

    // Nothing anywhere: the expected file.
    configured.createDirectory();
    // The fallback is a path where no file exists, so getting a result does not mean that a
    // library was found.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, configured), expected);

    // Two levels down in the configured folder, and a link cycle that must not be walked forever.
    const auto deep = temp.writeText ("configured/b/two/Library.sfzlib", "x");
    temp.writeText ("configured/c/Other.sfzlib", "x");
    configured.getChildFile ("b/two/loop").createSymbolicLink (configured, true);
    EXPECT_EQ (findInstalledLibraryFile (true, expected, configured), deep);

    // Of two finds the first by path wins, whatever the folder order.
    const auto first = temp.writeText ("configured/a/LIBRARY.sfzlib", "x");
    // a/LIBRARY.sfzlib sorts before b/two/Library.sfzlib, which is still there to compete with it.
    // The spelling also shows that the name is matched without regard to case.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, configured), first);

    // Deeper than three folders is not searched.
    const auto other = temp.getFolder().getChildFile ("other");
    temp.writeText ("other/1/2/3/4/Library.sfzlib", "x");
    EXPECT_EQ (findInstalledLibraryFile (true, expected, other), expected);
    const auto three = temp.writeText ("other/1/2/3/Library.sfzlib", "x");
    // The file in folder 3 lies exactly three levels below the searched folder and is found, while
    // the one in folder 4 was passed over just before.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, other), three);

    // A configured file of the expected name, and one of another name.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, deep), deep);
    // The configured path may name a file directly, but its name has to match; otherwise the
    // result falls back to the expected path.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, configured.getChildFile ("c/Other.sfzlib")), expected);

    // The expected file wins over everything once it exists.
    temp.writeText ("root/Library.sfzlib", "x");
    // This has to stay the last step, because the file just written would also be the answer to
    // every search above.
    EXPECT_EQ (findInstalledLibraryFile (true, expected, configured), expected);
}
} // namespace

namespace
{
TEST (WebSiteOpener, OnlyHttpsAddressesReachTheBrowser)
{
    // Blanks around an address are trimmed, but one inside it leads to refusal. The row starting
    // with a dash matters because a program may read such an argument as an option instead of an
    // address.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.com/velmora", true }, { "  https://example.com  ", true }, { "", false },
        { "http://example.com", false },         { "file:///etc/passwd", false },     { "-e https://x", false },
        { "https://example.com/a b", false },    { "javascript:alert(1)", false },
    };

    for (const auto& [address, opens] : cases)
    {
        juce::StringArray ran;
        // Records the arguments and reports success, so no browser starts. A refused address must
        // never get here, which shows as an empty list.
        const bool result = velmora::releases::openWebSite (address, [&] (const juce::StringArray& arguments)
        {
            ran = arguments;
            return true;
        });
        EXPECT_EQ (result, opens) << address;
        EXPECT_EQ (ran.size(), opens ? 2 : 0) << address;

        if (opens)
        {
            EXPECT_EQ (ran[0], "xdg-open");
            // The address travels as an argument of its own, already trimmed, and not as part of a
            // command line.
            EXPECT_EQ (ran[1], juce::String (address).trim());
        }
    }
}
} // namespace
