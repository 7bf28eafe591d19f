/*
 * Checks how library files become stored texts and order keys, how stored texts lead back to
 * files, and what listing, grouping and fingerprinting make of a library. The fixture supplies a
 * factory folder and a user library below one home folder. The path tests are mostly tables whose
 * rows run through the function under check, with the row's name traced so a failure identifies
 * it. Expected paths are built from the fixture's folders or printed relative to home, so they
 * hold wherever home lies. The listing and fingerprint tests write their files and archives first,
 * because their results depend on what is on disk.
 */
#include "settings/library/LibraryPaths.h"

#include "library/LibraryLocation.h"
#include "tests/support/LibraryFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace velmora::library_settings
{
namespace
{
// The length is counted in bytes, not characters, so text beyond ASCII is hashed whole. The
// terminating null is left out, which makes sha ({}) the digest of zero bytes.
juce::String sha (const juce::String& text)
{
    return juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

/** The files' paths below home, joined by ", " so a failure prints them. */
juce::String pathsBelow (const juce::File& home, const juce::Array<juce::File>& files, bool sorted = false)
{
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (home));
    // The argument is JUCE's ignoreCase, so false puts capitals before small letters:
    // L/Other.sfzlib sorts ahead of L/library.SFZLIB.
    if (sorted)
        paths.sort (false);
    return paths.joinIntoString (", ");
}

// GoogleTest builds a new fixture object for each test, so files written through one object's
// folders are set up again by every test that needs them.
class LibraryPaths : public ::testing::Test
{
protected:
    // Must stay declared before f and l: members are initialised in declaration order, and both
    // references bind to parts of this object.
    test::LibraryFolders folders;
    const juce::File& f = folders.factory;
    const juce::File& l = folders.user;
};
} // namespace

TEST_F (LibraryPaths, FilesGetTheirStoredFormAndOrderKey)
{
    // Inside either root the key is a slash followed by the stored form. A file outside both
    // differs: it is stored with a parent step, but its key is the full path. There substring (1)
    // drops the leading slash that the literal has just supplied.
    const struct
    {
        const char* name;
        juce::File file;
        juce::String stored;
        juce::String key;
    } cases[] = {
        { "inside the factory folder", f.getChildFile ("Drums/Kit.sfz"), "@factory/Drums/Kit.sfz",
          "/@factory/Drums/Kit.sfz" },
        { "inside the library", l.getChildFile ("Pads/Warm.sfz"), "Pads/Warm.sfz", "/Pads/Warm.sfz" },
        { "entry of a factory archive", f.getChildFile ("Library.sfzlib/Piano.sfz"),
          "@factory/Library.sfzlib/Piano.sfz", "/@factory/Library.sfzlib/Piano.sfz" },
        { "beside the library", folders.home.getChildFile ("Other/x.sfz"), "../Other/x.sfz",
          "/" + folders.home.getChildFile ("Other/x.sfz").getFullPathName().substring (1) },
        // JUCE would read the stored form as the home folder of a user of that name.
        { "a name beginning with a tilde", juce::File (l.getFullPathName() + "/~Grand Piano (old mapping).sfz"),
          "~Grand Piano (old mapping).sfz", "/~Grand Piano (old mapping).sfz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stored = makeLibraryRelativePath (l, c.file, f);
        EXPECT_EQ (stored, c.stored);
        // Resolves the text just produced instead of the table's, so this proves the round trip: a
        // saved path leads back to the same file.
        EXPECT_EQ (resolveStoredPath (l, stored, f), c.file);
        // The key is made from the full path here, the other input form besides the relative texts
        // in OrderKeysAreNormalised.
        EXPECT_EQ (normaliseOrderKey (l, c.file.getFullPathName(), f), c.key);
    }

    // A library that is no library stores full paths; an empty file has no stored form.
    const auto gone = folders.home.getChildFile ("Gone");
    EXPECT_EQ (makeLibraryRelativePath (gone, gone.getChildFile ("a.sfz"), f),
               gone.getChildFile ("a.sfz").getFullPathName());
    EXPECT_EQ (makeLibraryRelativePath (l, juce::File(), f), "");
    // An archive library stores entry paths.
    const auto archive = folders.writeArchive ("L/Lib.sfzlib", { { "Keys/Piano.sfz", "<region> sample=a.wav" } });
    // The archive file stands where a library folder would, so only the part behind its name is
    // stored. No factory folder is needed for that.
    EXPECT_EQ (makeLibraryRelativePath (archive, archive.getChildFile ("Keys/Piano.sfz"), {}), "Keys/Piano.sfz");
}

TEST_F (LibraryPaths, StoredTextsResolveByTheirForm)
{
    // Serves two purposes: as factoryRoot it means that no factory folder is set, as expected it
    // means that the text names no file.
    const juce::File none;
    // The factory prefix works only in exact case and with a factory folder; otherwise it is a
    // plain name below the library. The factory archive names also lead to the factory folder, and
    // they are recognised before a leading slash makes a full path: "//demo
    // LIBRARY.sfzlib/Piano.sfz" loses its slashes, keeps its spelling and lands below f, while
    // "/Pads/Warm.sfz" stays a full path.
    const struct
    {
        const char* name;
        juce::String text;
        juce::File factoryRoot;
        juce::File expected;
    } cases[] = {
        { "factory path", "@factory/Drums/Kit.sfz", f, f.getChildFile ("Drums/Kit.sfz") },
        { "factory path without a factory folder", "@factory/Drums/Kit.sfz", none,
          l.getChildFile ("@factory/Drums/Kit.sfz") },
        { "factory prefix is exact case", "@Factory/Kit.sfz", f, l.getChildFile ("@Factory/Kit.sfz") },
        { "factory archive", "Library.sfzlib/Piano.sfz", f, f.getChildFile ("Library.sfzlib/Piano.sfz") },
        { "demo archive, any case, leading slashes", "//demo LIBRARY.sfzlib/Piano.sfz", f,
          f.getChildFile ("demo LIBRARY.sfzlib/Piano.sfz") },
        { "factory archive without a factory folder", "Library.sfzlib/Piano.sfz", none,
          l.getChildFile ("Library.sfzlib/Piano.sfz") },
        { "a leading slash is a full path", "/Pads/Warm.sfz", f, juce::File ("/Pads/Warm.sfz") },
        { "relative, trimmed", "  Pads/Warm.sfz \n", f, l.getChildFile ("Pads/Warm.sfz") },
        { "out of the library", "../Other/x.sfz", f, folders.home.getChildFile ("Other/x.sfz") },
        { "dot segment", "Pads/./Warm.sfz", f, l.getChildFile ("Pads/Warm.sfz") },
        { "double slash inside", "Pads//Warm.sfz", f, l.getChildFile ("Pads/Warm.sfz") },
        { "trailing slash", "Pads/", f, l.getChildFile ("Pads") },
        { "parent step inside", "Pads/../Keys/Piano.sfz", f, l.getChildFile ("Keys/Piano.sfz") },
        { "factory path with a parent step", "@factory/Drums/../Kit.sfz", f, f.getChildFile ("Kit.sfz") },
        { "a colon makes a full path", "/x/a:b.sfz", f, juce::File ("/x/a:b.sfz") },
        { "a colon in a relative text names nothing", "Pads/a:b.sfz", f, none },
        { "another platform's path names nothing", "C:\\Pads\\Warm.sfz", f, none },
        { "blank", "   ", f, none },
        { "the home folder", "~/Pads/Warm.sfz", f,
          juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Pads/Warm.sfz") },
        { "a tilde naming no user is a name in the library", "~nosuchuser-with-a-long-name/Piano.sfz", f,
          juce::File (l.getFullPathName() + "/~nosuchuser-with-a-long-name/Piano.sfz") },
        { "a tilde naming no user, with a colon, names nothing", "~nosuchuser-with-a-long-name:x/Piano.sfz", f, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty file has an empty full name, so the rows that name nothing pass only if the
        // result is empty too.
        EXPECT_EQ (resolveStoredPath (l, c.text, c.factoryRoot).getFullPathName(), c.expected.getFullPathName());
    }

    EXPECT_EQ (resolveStoredPath ({}, "Pads/Warm.sfz", {}), juce::File()) << "no library, no relative files";
}

TEST_F (LibraryPaths, OrderKeysAreNormalised)
{
    const auto lPath = l.getFullPathName();
    // Unlike in resolveStoredPath, a leading slash does not mean a full path here:
    // "/Pads/Warm.sfz" is already a key and comes back unchanged. A full path is shortened only if
    // the root's name ends there or a slash follows. With a library at /h/L, /h/L/Pads/Warm.sfz
    // becomes /Pads/Warm.sfz, while /h/LX/a.sfz keeps its full path.
    const struct
    {
        const char* name;
        juce::String text;
        juce::File factoryRoot;
        juce::String expected;
    } cases[] = {
        { "the library itself", lPath, f, "" },
        { "the library with a trailing slash", lPath + "/", f, "" },
        { "dot slashes", "./././a.sfz", f, "/a.sfz" },
        { "double slash", "//a.sfz", f, "/a.sfz" },
        { "an order key stays", "/Pads/Warm.sfz", f, "/Pads/Warm.sfz" },
        { "backslashes and blanks", "  Pads\\Warm.sfz ", f, "/Pads/Warm.sfz" },
        { "full path in the library", lPath + "/Pads/Warm.sfz", f, "/Pads/Warm.sfz" },
        { "full path in the factory", f.getFullPathName() + "/Drums/Kit.sfz", f, "/@factory/Drums/Kit.sfz" },
        { "factory archive", "Library.sfzlib/P.sfz", f, "/@factory/Library.sfzlib/P.sfz" },
        { "factory archive without factory", "Library.sfzlib/P.sfz", {}, "/Library.sfzlib/P.sfz" },
        { "a sibling sharing the prefix", lPath + "X/a.sfz", f, lPath + "X/a.sfz" },
        { "the library in other letter case", lPath.toUpperCase() + "/a.sfz", f, lPath.toUpperCase() + "/a.sfz" },
        { "empty", "", f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (normaliseOrderKey (l, c.text, c.factoryRoot), c.expected);
    }
}

TEST_F (LibraryPaths, FactoryPatchesAreTheFactoryFolderAndWhatLiesInIt)
{
    // The test writes none of the patches it asks about, so the answers have to follow from the
    // paths.
    LibrarySettings settings;
    settings.factoryPath = f;
    EXPECT_TRUE (isFactoryPatch (settings, f));
    EXPECT_TRUE (isFactoryPatch (settings, f.getChildFile ("Library.sfzlib/Piano.sfz")));
    EXPECT_FALSE (isFactoryPatch (settings, folders.home.getChildFile ("F2/Piano.sfz"))) << "a name sharing the prefix";
    EXPECT_FALSE (isFactoryPatch (settings, juce::File (f.getFullPathName().toUpperCase() + "/a.sfz")))
        << "paths compare exactly on Linux";
    // Empty values need their own checks, because an empty root is a prefix of any path: a plain
    // prefix comparison would call every file a factory patch.
    EXPECT_FALSE (isFactoryPatch (settings, {}));
    EXPECT_FALSE (isFactoryPatch (LibrarySettings{}, f.getChildFile ("a.sfz")));
}

TEST_F (LibraryPaths, ProgramChangeAddressesShowAsThreeNumbers)
{
    // Each number is padded to three digits, so { 1, 32, 127 } gives "001.032.127". One number out
    // of range, such as 128 or -1, empties the whole text instead of being clamped. The smallest
    // int is written as a subtraction because 2147483648 does not fit an int.
    const struct
    {
        ProgramChangeAddress address;
        const char* expected;
    } cases[] = {
        { { 0, 0, 5 }, "000.000.005" }, { { 1, 32, 127 }, "001.032.127" }, { { 128, 0, 0 }, "" },
        { { 0, 0, -1 }, "" },           { { 0, -2147483647 - 1, 0 }, "" }, { { 0, 200, 0 }, "" },
    };

    // These rows have no name, so the address itself is printed to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ (formatProgramChangeAddress (c.address), c.expected)
            << c.address.bankMsb << " " << c.address.bankLsb << " " << c.address.program;
}

TEST_F (LibraryPaths, LibraryFilesListFactoryFilesFirstAndLeaveFactoryArchivesToTheFactory)
{
    folders.write ("F/Loose.sfz", "<region>");
    folders.writeArchive ("F/Library.sfzlib", { { "Piano.sfz", "<region>" } });

    folders.write ("L/Mine.sfz", "<region>");
    folders.write ("L/sample.wav", "RIFF");
    // Differs from L/Library.sfzlib below only in letter case, so the two are separate files only
    // on a case-sensitive file system. One opens and the other does not, which lets the checks
    // tell skipping from failing.
    folders.writeArchive ("L/library.SFZLIB", { { "Copy.sfz", "<region>" } });
    folders.writeArchive ("L/Other.sfzlib", { { "Bass.sfz", "<region>" } });
    folders.write ("L/Broken.sfzlib", "not an archive");
    folders.write ("L/Library.sfzlib", "a broken factory-named archive");

    juce::String unreadable;
    // Returns the listed files and leaves the archives that could not be opened in unreadable.
    // Each call overwrites that text, so check it before listing again. The files keep their
    // listing order unless sorted is set, because that order is itself checked.
    const auto list = [&] (const juce::File& factoryRoot, const juce::File& userRoot, bool sorted = false)
    {
        LibrarySettings settings;
        settings.factoryPath = factoryRoot;
        settings.path = userRoot;
        juce::Array<juce::File> unopened;
        const auto files = libraryFiles (settings, "*.sfz", &unopened);
        unreadable = pathsBelow (folders.home, unopened, true);
        return pathsBelow (folders.home, files, sorted);
    };

    // With a factory folder set, both factory-named archives in L are passed over before opening:
    // Copy.sfz is not listed, and the broken Library.sfzlib is not reported either.
    EXPECT_EQ (list (f, l), "F/Loose.sfz, F/Library.sfzlib/Piano.sfz, L/Mine.sfz, L/Other.sfzlib/Bass.sfz");
    EXPECT_EQ (unreadable, "L/Broken.sfzlib");

    // Without a factory folder the same two archives count as ordinary ones, so one contributes
    // Copy.sfz and the other is reported as unreadable.
    EXPECT_EQ (list ({}, l, true), "L/Mine.sfz, L/Other.sfzlib/Bass.sfz, L/library.SFZLIB/Copy.sfz");
    EXPECT_EQ (unreadable, "L/Broken.sfzlib, L/Library.sfzlib");

    EXPECT_EQ (list (f, f), "F/Loose.sfz, F/Library.sfzlib/Piano.sfz") << "no file twice";

    // In the product folder loose patch files are not factory patches; archive contents are.
    const auto product = brevont::library_location::defaultRoot();
    // The copy brings Loose.sfz along, so its absence from the next list comes from the rule and
    // not from a missing file.
    ASSERT_TRUE (f.copyDirectoryTo (product));
    EXPECT_EQ (list (product, {}), ".config/Brevont Audio/Velmora/Library.sfzlib/Piano.sfz");

    // An archive file as the user library.
    EXPECT_EQ (list ({}, l.getChildFile ("Other.sfzlib")), "L/Other.sfzlib/Bass.sfz");
}

TEST_F (LibraryPaths, CategoriesGroupTheirFilesInDisplayOrder)
{
    LibrarySettings settings;
    // The blank name and the one without files must not produce groups.
    settings.categoryOrder = { "Pads", "", "keys", "Unused" };
    settings.categoryByFile = { { "/L/a.sfz", "Keys" }, { "/L/b.sfz", "Pads" }, { "/L/c.sfz", "Bass" },
                                { "/L/d.sfz", "" },     { "", "Pads" },         { "/L/e.sfz", "KEYS" } };

    const auto groups = groupFilesByOrderedCategory (settings);
    // Asserted before indexing. Six entries leave three groups: "Keys" and "KEYS" join "keys", the
    // entries with an empty category or an empty file drop out, and Bass, which the order does not
    // name, comes last.
    ASSERT_EQ (groups.size(), 3u);
    EXPECT_EQ (groups[0].name, "Pads");
    EXPECT_EQ (groups[0].files, std::vector<juce::String> ({ "/L/b.sfz" }));
    EXPECT_EQ (groups[1].name, "keys") << "the order's spelling stays";
    EXPECT_EQ (groups[1].files, std::vector<juce::String> ({ "/L/a.sfz", "/L/e.sfz" }));
    EXPECT_EQ (groups[2].name, "Bass");
}

TEST_F (LibraryPaths, FingerprintCoversTheSfzFilesOnly)
{
    const auto a = folders.write ("L/a.sfz", "<region> sample=s.wav");
    folders.write ("L/Sub/B.sfz", "<group>");
    folders.write ("L/Sub/b.sfz", "<global>"); // a case-only twin: ordered by its exact path
    const auto sample = folders.write ("L/s.wav", "RIFF1");

    // Each file adds its relative path, a newline, the digest of its content and another newline;
    // the joined text is then hashed. Ignoring case puts a.sfz before Sub, where an exact sort
    // would put the capital S first.
    const auto expected = sha ("a.sfz\n" + sha ("<region> sample=s.wav") + "\nSub/B.sfz\n" + sha ("<group>") +
                               "\nSub/b.sfz\n" + sha ("<global>") + "\n");
    const auto fingerprint = computeLibraryFingerprint (l);
    EXPECT_EQ (fingerprint, expected) << "sorted ignoring case, then exactly";
    EXPECT_EQ (computeLibraryFingerprint (l), fingerprint) << "stable";

    sample.replaceWithText ("RIFF2");
    folders.write ("L/.velmora-library.xml", "<VelmoraLibrary/>");
    EXPECT_EQ (computeLibraryFingerprint (l), fingerprint) << "samples and metadata do not count";

    // The new text is as long as the old one, so the content has to count and not just the size.
    a.replaceWithText ("<region> sample=t.wav");
    const auto edited = computeLibraryFingerprint (l);
    EXPECT_NE (edited, fingerprint);

    // Moving keeps the content, so only the path can change the result. The comparison is with
    // edited, the value from just before the move.
    ASSERT_TRUE (a.moveFileTo (l.getChildFile ("c.sfz")));
    EXPECT_NE (computeLibraryFingerprint (l), edited) << "a rename changes it";

    EXPECT_EQ (computeLibraryFingerprint (folders.makeFolder ("Empty")), sha ({})) << "the digest of no bytes";
    // A missing library gives an empty text, which sets it apart from an existing folder without
    // patches.
    EXPECT_EQ (computeLibraryFingerprint (folders.home.getChildFile ("Gone")), "");

    const auto archive = folders.writeArchive ("Lib.sfzlib", { { "Piano.sfz", "<region>" }, { "piano.wav", "RIFF" } });
    // Entries are hashed by the same scheme as loose files, and the sample inside the archive is
    // left out as well.
    EXPECT_EQ (computeLibraryFingerprint (archive), sha ("Piano.sfz\n" + sha ("<region>") + "\n"));
}
} // namespace velmora::library_settings
