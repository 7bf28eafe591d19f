/*
 * Checks how a library's startup patch, categories, manual order and program changes are found,
 * read, merged and written. getLibraryMetadataFile picks the file in the library folder if it is
 * valid, else an override file named by a hash. loadLibraryMetadataInto reads one XML element into
 * a record, and loadMetadata lays the user's entries over those that the factory folder and the
 * archives carry. makeMetadataXml and writeUserMetadata store only the user's part. Files hold
 * relative paths, while the record's maps are keyed by full path names.
 */
#include "settings/library/LibraryMetadata.h"

#include "settings/library/LibraryMetadataElement.h"
#include "settings/library/LibraryPaths.h"
#include "settings/library/LibraryPreferences.h"
#include "tests/support/LibraryFolders.h"

#include <gtest/gtest.h>

namespace velmora::library_settings
{
namespace
{
// Uses EXPECT because ASSERT cannot return from a function that has a result. A text that does not
// parse is reported and gives null, so callers that dereference the result must pass well-formed
// XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

// Joins a list into one string, so a failed comparison shows the whole order at once.
juce::String joined (const std::vector<juce::String>& texts)
{
    juce::StringArray array;
    for (const auto& text : texts)
        array.add (text);
    return array.joinIntoString (", ");
}

// GoogleTest builds a new fixture for each test, so none sees another's files. The two references
// point into folders, which therefore has to be declared first.
class LibraryMetadata : public ::testing::Test
{
protected:
    test::LibraryFolders folders;
    const juce::File& f = folders.factory;
    const juce::File& l = folders.user;

    // Builds a key as the record's maps use it. The file does not need to exist.
    juce::String inL (const juce::String& relativePath) const
    {
        return l.getChildFile (relativePath).getFullPathName();
    }
    juce::String inF (const juce::String& relativePath) const
    {
        return f.getChildFile (relativePath).getFullPathName();
    }

    // An empty factoryPath stands for a library without a factory folder. No libraryId is set, so
    // override files for this record are keyed by the library's path.
    LibrarySettings record (bool withFactory) const
    {
        LibrarySettings settings;
        settings.path = l;
        settings.factoryPath = withFactory ? f : juce::File();
        return settings;
    }

    // Covers the reading step alone: no file is looked up and no other metadata is merged in.
    LibrarySettings readInto (const juce::String& text, bool withFactory = false) const
    {
        auto settings = record (withFactory);
        loadLibraryMetadataInto (settings, *parse (text));
        return settings;
    }

    static juce::String userFileText (const juce::String& body, const juce::String& version)
    {
        return "<VelmoraLibrary version=\"" + version + "\">" + body + "</VelmoraLibrary>";
    }

    /** The library folder's own file, which is also read as the metadata the folder carries. */
    juce::File writeUserFile (const juce::String& body, const juce::String& version = "6") const
    {
        // Version 6 is the lowest that makes a file in the folder valid, so a smaller one passed
        // here would have it ignored in favour of an override.
        return folders.write ("L/.velmora-library.xml", userFileText (body, version));
    }

    /** The user's file in the overrides folder, keyed by the library's path (the folder has none). */
    void writeOverrideFile (const juce::String& body, const juce::String& version = "6") const
    {
        // A valid file in the folder wins over an override, and a load can carry an override into
        // the folder. Without this deletion a test that loads repeatedly could read the file left
        // by its previous case.
        l.getChildFile (".velmora-library.xml").deleteFile();
        const auto file = overrideFileForKey (l.getFullPathName());
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (userFileText (body, version)));
    }
};
} // namespace

TEST_F (LibraryMetadata, OverrideFilesAreNamedByTheKeysHash)
{
    const auto overrides = folders.productFolder().getChildFile ("LibraryOverrides");
    EXPECT_EQ (overrideFileForKey (""), overrides.getChildFile ("0.xml"));
    EXPECT_EQ (overrideFileForKey ("a"), overrides.getChildFile ("61.xml")) << "97, no leading zeros";
    // Each step multiplies the hash by 101 and adds the next character's code. 97 * 101 + 98 is
    // 9895, written in hex as 26a7.
    EXPECT_EQ (overrideFileForKey ("ab"), overrides.getChildFile ("26a7.xml")) << "97 * 101 + 98";
    // The letter is one code point, e9, stored as two bytes in UTF-8. Hashing the bytes would give
    // 195 * 101 + 169, or 4d98.
    EXPECT_EQ (overrideFileForKey (juce::String::fromUTF8 ("\xc3\xa9")), overrides.getChildFile ("e9.xml"))
        << "code points, not bytes";
    // Case is not folded, so two paths that differ only in case get separate override files.
    EXPECT_NE (overrideFileForKey ("/Libraries/Strings"), overrideFileForKey ("/Libraries/strings"));
    // Sixteen hex digits hold 64 bits, so the name stays short however long the key is.
    EXPECT_LE (overrideFileForKey (juce::String::repeatedString ("z", 500)).getFileNameWithoutExtension().length(), 16)
        << "the hash wraps at 64 bits";
    EXPECT_TRUE (folders.productFolder().isDirectory());
    EXPECT_FALSE (overrides.exists()) << "the overrides folder is only read";
}

TEST_F (LibraryMetadata, TheMetadataFileIsTheValidInFolderFileElseAnOverride)
{
    const auto archive = folders.writeArchive ("Lib.sfzlib", { { "a.sfz", "<region>" } }, "archive-id");
    folders.write ("Broken.sfzlib", "no archive");
    // The record carries an id, so its override is keyed by "library-id:" and that id, whereas a
    // bare folder is keyed by its path.
    auto withId = record (false);
    withId.libraryId = "id-7";

    // A file in the folder counts as valid when its root tag matches in any case, its version is
    // at least 6 and it declares no document type. " 12" passes although it sorts before "6" as
    // text, so versions are compared as numbers. Each case is asked twice, with the bare folder
    // and with the record that has an id.
    const struct
    {
        const char* name;
        juce::String inFolderFile; // empty: none
        juce::File expected;
        juce::File expectedForRecord;
    } cases[] = {
        { "version 6", R"(<VelmoraLibrary version="6"/>)", l.getChildFile (".velmora-library.xml"),
          l.getChildFile (".velmora-library.xml") },
        { "tag in other case, version 12", R"(<velmoralibrary version=" 12"/>)",
          l.getChildFile (".velmora-library.xml"), l.getChildFile (".velmora-library.xml") },
        { "version 5", R"(<VelmoraLibrary version="5"/>)", overrideFileForKey (l.getFullPathName()),
          overrideFileForKey ("library-id:id-7") },
        { "no version", R"(<VelmoraLibrary/>)", overrideFileForKey (l.getFullPathName()),
          overrideFileForKey ("library-id:id-7") },
        { "another root", R"(<Library version="6"/>)", overrideFileForKey (l.getFullPathName()),
          overrideFileForKey ("library-id:id-7") },
        { "a document type", R"(<!DOCTYPE x [<!ENTITY e "v">]><VelmoraLibrary version="6"/>)",
          overrideFileForKey (l.getFullPathName()), overrideFileForKey ("library-id:id-7") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folders.write ("L/.velmora-library.xml", c.inFolderFile);
        EXPECT_EQ (getLibraryMetadataFile (l), c.expected);
        EXPECT_EQ (getLibraryMetadataFile (withId), c.expectedForRecord);
    }

    EXPECT_EQ (getLibraryMetadataFile (archive), overrideFileForKey ("archive-id")) << "the archive's identity";
    // The record still has its own libraryId, but the archive's identity takes precedence and is
    // used without the "library-id:" prefix.
    auto archiveRecord = withId;
    archiveRecord.path = archive;
    EXPECT_EQ (getLibraryMetadataFile (archiveRecord), overrideFileForKey ("archive-id"));
    // No identity can be read from this file, so the key falls back to its full path.
    const auto broken = folders.home.getChildFile ("Broken.sfzlib");
    EXPECT_EQ (getLibraryMetadataFile (broken), overrideFileForKey (broken.getFullPathName()));
}

TEST_F (LibraryMetadata, ElementsReadIntoTheRecord)
{
    // Tag names are matched in any case, so "categories" and "file" count, but attribute names are
    // not: the entry with "Path" is dropped. Category names and the startup patch lose their outer
    // blanks. Files below a nameless category or a Bank inside Categories are skipped.
    const auto both = readInto (R"(<VelmoraLibrary startupPatch=" Pads/Warm.sfz ">
        <categories><Category name=" Pads "><File path="Pads/Warm.sfz"/><File path=""/></Category>
          <Category name=""><File path="Lost.sfz"/></Category>
          <Category name="Keys"><File path="Pads/Warm.sfz"/><file path="Keys/Piano.sfz"/><File Path="Other.sfz"/></Category>
          <Bank name="NotACategory"><File path="x.sfz"/></Bank></categories>
        <Categories><Category name="Second"><File path="y.sfz"/></Category></Categories>
        <Banks><Bank name="Ignored"><File path="z.sfz"/></Bank></Banks>
        <Order><File path="b.sfz"/><File path="./a.sfz"/><File path=""/><File path="b.sfz"/></Order>
        <ProgramChanges>
          <File path="p1.sfz" program="5"/>
          <File path="p2.sfz" bankMsb="1" bankLsb="32" program="127"/>
          <File path="p3.sfz" program="128"/>
          <File path="p4.sfz" bankMsb="-1" program="0"/>
          <File path="p5.sfz" bankMsb="1"/>
          <File path="p6.sfz" program="99999999999999"/>
          <File path="p1.sfz" program="6"/>
          <File path="" program="1"/>
        </ProgramChanges></VelmoraLibrary>)");

    EXPECT_EQ (both.startupPatch, l.getChildFile ("Pads/Warm.sfz"));
    EXPECT_EQ (joined (both.categoryOrder), "Pads, Keys") << "the first Categories only, empty names skipped";
    EXPECT_EQ (both.categoryByFile,
               (CategoryByFile{ { inL ("Pads/Warm.sfz"), "Keys" }, { inL ("Keys/Piano.sfz"), "Keys" } }))
        << "a file in two categories ends in the later one";
    // Order keys start with a slash and are normalised, so "./a.sfz" becomes "/a.sfz". Repeats
    // stay at this stage and are dropped when orders are merged.
    EXPECT_EQ (joined (both.manualOrder), "/b.sfz, /a.sfz, /b.sfz") << "repeats kept, empty keys dropped";
    // Missing bank numbers read as 0, and the later p1 entry replaces 5 with 6. The others are
    // dropped: 128 and the huge number are outside 0..127, p4 has a negative bank, p5 has no
    // program and the last has no path.
    EXPECT_EQ (both.programChanges,
               (ProgramChangeByFile{ { inL ("p1.sfz"), { 0, 0, 6 } }, { inL ("p2.sfz"), { 1, 32, 127 } } }));

    // Inside Banks the entries must be Bank elements, so the Category there is skipped.
    const auto banks = readInto (R"(<VelmoraLibrary><BANKS><Bank name="Old"><File path="o.sfz"/></Bank>
        <Category name="NotABank"><File path="n.sfz"/></Category></BANKS></VelmoraLibrary>)");
    EXPECT_EQ (joined (banks.categoryOrder), "Old") << "Banks stand in when there are no Categories";
    EXPECT_EQ (banks.categoryByFile, (CategoryByFile{ { inL ("o.sfz"), "Old" } }));
}

TEST_F (LibraryMetadata, UserMetadataLosesItsFactoryEntries)
{
    // Factory entries come in two spellings, below "@factory/" and below "Library.sfzlib/". Both
    // have to be recognised.
    const auto element = parse (R"(<VelmoraLibrary startupPatch="@factory/Kit.sfz">
        <Categories><Category name="Drums"><File path="@factory/Kit.sfz"/></Category>
          <Category name="Pads"><File path="Pads/Warm.sfz"/><File path="Library.sfzlib/Piano.sfz"/></Category>
          <Category name="Empty"/></Categories>
        <Order><File path="@factory/Kit.sfz"/><File path="Pads/Warm.sfz"/></Order></VelmoraLibrary>)");

    const auto stripped = userMetadata (record (true), *element);
    // "Drums" disappears because removing its factory file left it empty, while "Empty", which had
    // no files to begin with, is kept. The startup patch named a factory file, so its attribute
    // goes too.
    EXPECT_EQ (stripped.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<VelmoraLibrary><Categories><Category name="Pads"><File path="Pads/Warm.sfz"/></Category>)"
               R"(<Category name="Empty"/></Categories><Order><File path="Pads/Warm.sfz"/></Order></VelmoraLibrary>)");
    EXPECT_TRUE (userMetadata (record (false), *element).isEquivalentTo (element.get(), false))
        << "without a factory folder nothing is a factory entry";

    // Paths beginning with a "~" that names no user are files of the library (as JUCE would leave them,
    // relative paths made the factory check climb their parents until the stack ran out).
    const auto tilde = parse (R"(<VelmoraLibrary startupPatch="~nosuchuser-with-a-long-name/Piano.sfz">
        <Categories><Category name="Keys"><File path="~Grand Piano (old mapping).sfz"/></Category></Categories>
        </VelmoraLibrary>)");
    const auto kept = userMetadata (record (true), *tilde);
    EXPECT_TRUE (kept.isEquivalentTo (tilde.get(), false));

    auto settings = record (true);
    loadLibraryMetadataInto (settings, kept);
    // The expected path is joined as text, because JUCE's getChildFile treats a name starting with
    // "~" as an absolute path on this platform.
    EXPECT_EQ (settings.startupPatch.getFullPathName(),
               l.getFullPathName() + "/~nosuchuser-with-a-long-name/Piano.sfz");
    EXPECT_EQ (settings.categoryByFile,
               (CategoryByFile{ { l.getFullPathName() + "/~Grand Piano (old mapping).sfz", "Keys" } }));
}

TEST_F (LibraryMetadata, SavingWritesTheUserPartInStoredForms)
{
    // Each field mixes an entry that may be stored with one that must not be: factory files in the
    // categories and order, an empty order key, and program 128, which is one above the range.
    auto settings = record (true);
    settings.libraryId = "id";
    settings.startupPatch = f.getChildFile ("Kit.sfz");
    settings.categoryOrder = { "Pads", "Drums" };
    settings.categoryByFile = { { inF ("Kit.sfz"), "Drums" }, { inL ("Pads/Warm.sfz"), "Pads" } };
    settings.manualOrder = { "/@factory/Kit.sfz", "/Pads/Warm.sfz", "" };
    settings.programChanges = { { inL ("Pads/Warm.sfz"), { 0, 1, 2 } }, { inL ("Bad.sfz"), { 0, 0, 128 } } };
    settings.overrideScope = { inL ("Pads/Warm.sfz") };

    ASSERT_TRUE (writeUserMetadata (settings, makeMetadataXml (settings)));
    // The exact text fixes the line endings and the order of the sections. Full paths and order
    // keys both become paths relative to the library, so "/Pads/Warm.sfz" loses its slash. "Drums"
    // held only a factory file and is left out.
    EXPECT_EQ (l.getChildFile (".velmora-library.xml").loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<VelmoraLibrary version=\"6\" libraryId=\"id\" libraryFingerprint=\"\">\r\n"
               "  <OverrideScope>\r\n    <File path=\"Pads/Warm.sfz\"/>\r\n  </OverrideScope>\r\n"
               "  <Categories>\r\n    <Category name=\"Pads\">\r\n      <File path=\"Pads/Warm.sfz\"/>\r\n"
               "    </Category>\r\n  </Categories>\r\n"
               "  <Order>\r\n    <File path=\"Pads/Warm.sfz\"/>\r\n  </Order>\r\n"
               "  <ProgramChanges>\r\n    <File path=\"Pads/Warm.sfz\" bankMsb=\"0\" bankLsb=\"1\" program=\"2\"/>\r\n"
               "  </ProgramChanges>\r\n</VelmoraLibrary>\r\n")
        << "no factory entries, no factory startup patch, no invalid program change";

    // Refused: no path, an archive, a folder inside the factory library.
    for (const auto& path :
         { juce::File(), folders.writeArchive ("A.sfzlib", { { "a.sfz", "<region>" } }), folders.makeFolder ("F/Sub") })
    {
        SCOPED_TRACE (path.getFullPathName());
        auto refused = settings;
        refused.path = path;
        EXPECT_FALSE (writeUserMetadata (refused, makeMetadataXml (refused)));
        EXPECT_FALSE (path.getChildFile (".velmora-library.xml").exists());
    }

    // A carry-over does not replace a valid file that appeared meanwhile.
    const auto before = l.getChildFile (".velmora-library.xml").loadFileAsString();
    // The record is changed first, so that a write which went ahead would show as a difference in
    // the file.
    settings.categoryByFile.clear();
    EXPECT_FALSE (writeUserMetadata (settings, makeMetadataXml (settings), UserMetadataWrite::onlyWithoutValidFile));
    EXPECT_EQ (l.getChildFile (".velmora-library.xml").loadFileAsString(), before);
}

TEST_F (LibraryMetadata, TheUserOrderTakesOverTheKeysItShares)
{
    // The archive's own metadata orders a, b, c; the user's file orders c, a, d.
    folders.writeArchive (
        "L/Lib.sfzlib", { { "a.sfz", "<region>" },
                          { "b.sfz", "<region>" },
                          { "c.sfz", "<region>" },
                          { ".velmora-library.xml", R"(<VelmoraLibrary><Order><File path="a.sfz"/><File path="b.sfz"/>)"
                                                    R"(<File path="c.sfz"/></Order></VelmoraLibrary>)" } });
    writeOverrideFile (R"(<OverrideScope/><Order><File path="Lib.sfzlib/c.sfz"/><File path="Lib.sfzlib/a.sfz"/>)"
                       R"(<File path="d.sfz"/><File path="Lib.sfzlib/c.sfz"/></Order>)");

    // The archive's order is a, b, c, and the user's file shares a and c with it. Those two slots
    // are refilled in the user's order, giving c, b, a, while b keeps its place. d is new and goes
    // to the end, and the repeated c is dropped.
    const auto loaded = loadMetadata (record (false));
    EXPECT_EQ (joined (loaded.manualOrder), "/Lib.sfzlib/c.sfz, /Lib.sfzlib/b.sfz, /Lib.sfzlib/a.sfz, /d.sfz");
    // The scope lists the files that the archive's own metadata covers, although the user's file
    // gave an empty one.
    EXPECT_EQ (joined (loaded.overrideScope),
               inL ("Lib.sfzlib/a.sfz") + ", " + inL ("Lib.sfzlib/b.sfz") + ", " + inL ("Lib.sfzlib/c.sfz"));
    EXPECT_TRUE (loaded.metadataLoaded);
    EXPECT_EQ (loaded.libraryFingerprint, computeLibraryFingerprint (l));
}

TEST_F (LibraryMetadata, TheOverrideScopeDecidesWhoseCategoryAFileKeeps)
{
    folders.writeArchive ("L/Lib.sfzlib",
                          { { "x.sfz", "<region>" },
                            { "y.sfz", "<region>" },
                            { ".velmora-library.xml", R"(<VelmoraLibrary><Categories><Category name="Keys">)"
                                                      R"(<File path="x.sfz"/><File path="y.sfz"/></Category>)"
                                                      R"(</Categories></VelmoraLibrary>)" } });
    const auto x = inL ("Lib.sfzlib/x.sfz");
    const auto y = inL ("Lib.sfzlib/y.sfz");
    const juce::String scope =
        R"(<OverrideScope><File path="Lib.sfzlib/x.sfz"/><File path="Lib.sfzlib/y.sfz"/></OverrideScope>)";
    // Moves only y; x stays unmentioned, which is what the cases below turn on.
    const juce::String mineY =
        R"(<Categories><Category name="Mine"><File path="Lib.sfzlib/y.sfz"/></Category></Categories>)";

    // The scope lists files whose carried metadata the user's file knew about. From version 6 with
    // an Order element, a scoped file that the user's categories and order both leave out keeps
    // its carried category, so x stays in "Keys". Naming x in the order alone makes it the user's,
    // and it ends without a category. Version 4, or a file without an Order, speaks for the whole
    // scope, so x loses "Keys" there too.
    const struct
    {
        const char* name;
        juce::String version;
        juce::String body;
        CategoryByFile expected;
        // "Keys" stays in the category order even where no file is left in it. Only a user file
        // without a scope removes it.
        const char* order;
    } cases[] = {
        { "version 6 with an order keeps what it does not mention",
          "6",
          scope + mineY + "<Order/>",
          { { x, "Keys" }, { y, "Mine" } },
          "Keys, Mine" },
        { "a file in the user order is the user's",
          "6",
          scope + "<Order><File path=\"Lib.sfzlib/x.sfz\"/></Order>",
          { { y, "Keys" } },
          "Keys" },
        { "version 4 covers its whole scope", "4", scope + mineY + "<Order/>", { { y, "Mine" } }, "Keys, Mine" },
        { "no order covers its whole scope", "6", scope + mineY, { { y, "Mine" } }, "Keys, Mine" },
        { "without a scope the user file replaces all", "6", mineY + "<Order/>", { { y, "Mine" } }, "Mine" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeOverrideFile (c.body, c.version);
        const auto loaded = loadMetadata (record (false));
        EXPECT_EQ (loaded.categoryByFile, c.expected);
        EXPECT_EQ (joined (loaded.categoryOrder), c.order);
    }
}

TEST_F (LibraryMetadata, FactoryAndUserMetadataMerge)
{
    folders.write ("F/Kit.sfz", "<region>");
    folders.write ("F/.velmora-library.xml",
                   R"(<VelmoraLibrary startupPatch="Kit.sfz"><Categories><Category name="Drums"><File path="Kit.sfz"/>)"
                   R"(</Category></Categories><ProgramChanges><File path="Kit.sfz" program="3"/></ProgramChanges>)"
                   R"(</VelmoraLibrary>)");
    folders.write ("L/Pads/Warm.sfz", "<region>");
    // "DRUMS" holds nothing but a factory file, so it leaves no trace: the kit stays in the
    // factory's "Drums", and neither a second category nor a new spelling appears.
    writeUserFile (R"(<Categories><Category name="pads"><File path="Pads/Warm.sfz"/></Category>)"
                   R"(<Category name="DRUMS"><File path="@factory/Kit.sfz"/></Category></Categories>)"
                   R"(<ProgramChanges><File path="Pads/Warm.sfz" program="4"/></ProgramChanges>)");

    const auto loaded = loadMetadata (record (true));
    EXPECT_EQ (loaded.categoryByFile,
               (CategoryByFile{ { inF ("Kit.sfz"), "Drums" }, { inL ("Pads/Warm.sfz"), "pads" } }))
        << "the user's file names no factory patch";
    // The factory's categories come first and the user's new ones follow.
    EXPECT_EQ (joined (loaded.categoryOrder), "Drums, pads");
    EXPECT_EQ (loaded.programChanges.size(), 2u);
    EXPECT_EQ (loaded.startupPatch, f.getChildFile ("Kit.sfz")) << "an empty user setting keeps a factory one";
    // The user's patch is in the scope too, because the file in the library folder is also read as
    // metadata that the folder carries.
    EXPECT_EQ (joined (loaded.overrideScope), inF ("Kit.sfz") + ", " + inL ("Pads/Warm.sfz"));
}

TEST_F (LibraryMetadata, AMovedLibraryTakesTheOldLocationsMetadata)
{
    // Seen from the old location, "../../F/Kit.sfz" leads into the factory folder, and
    // "library.SFZLIB/Piano.sfz" is the factory archive's spelling in another case. Both must
    // count as factory entries, which leaves the "Kit" category with nothing to carry over.
    const auto old = folders.makeFolder ("Moved/Old");
    folders.write ("Moved/Old/.velmora-library.xml",
                   R"(<VelmoraLibrary version="6" startupPatch="Pads/Warm.sfz"><Categories>)"
                   R"(<Category name="Mine"><File path="Pads/Warm.sfz"/></Category>)"
                   R"(<Category name="Kit"><File path="../../F/Kit.sfz"/><File path="library.SFZLIB/Piano.sfz"/>)"
                   R"(</Category></Categories><Order><File path="Pads/Warm.sfz"/></Order></VelmoraLibrary>)");
    folders.write ("L/Pads/Warm.sfz", "<region>");

    auto settings = record (true);
    // The new folder has no metadata file of its own yet, so the load turns to the previous
    // location.
    settings.previousPath = old;
    settings.libraryId = "new-id";
    const auto loaded = loadMetadata (settings);

    EXPECT_EQ (loaded.categoryByFile, (CategoryByFile{ { inL ("Pads/Warm.sfz"), "Mine" } }))
        << "relative paths apply to the new folder; factory references are no user entries";
    EXPECT_EQ (loaded.startupPatch, l.getChildFile ("Pads/Warm.sfz"));
    EXPECT_EQ (joined (loaded.manualOrder), "/Pads/Warm.sfz");

    ASSERT_EQ (portableUserMetadataFile (l), l.getChildFile (".velmora-library.xml")) << "carried into the folder";
    // The carried file must be written with the new id and without the factory entries, not copied
    // byte for byte.
    const auto written = parse (l.getChildFile (".velmora-library.xml").loadFileAsString());
    EXPECT_EQ (written->getStringAttribute ("libraryId"), "new-id");
    EXPECT_FALSE (written->toString().contains ("Kit.sfz") || written->toString().contains ("Piano.sfz"));

    // With the previous path cleared, the second load can take its entries only from the file
    // carried into the new folder.
    settings.previousPath = juce::File();
    const auto again = loadMetadata (settings);
    EXPECT_EQ (again.categoryByFile, loaded.categoryByFile);
    EXPECT_EQ (again.startupPatch, loaded.startupPatch);
}

TEST_F (LibraryMetadata, AnOverrideFileIsCarriedIntoTheFolderOnce)
{
    folders.write ("L/a.sfz", "<region>");
    auto settings = record (false);
    settings.libraryId = "lib-1";
    const auto overrideFile = overrideFileForKey ("library-id:lib-1");
    overrideFile.getParentDirectory().createDirectory();
    // This text has no version. An override file is read without one, whereas a file in the
    // library folder would be passed over.
    overrideFile.replaceWithText (
        R"(<VelmoraLibrary><Categories><Category name="A"><File path="a.sfz"/></Category></Categories></VelmoraLibrary>)");

    const auto loaded = loadMetadata (settings);
    // at() throws if the entry is missing, which GoogleTest reports as a failure of this test.
    EXPECT_EQ (loaded.categoryByFile.at (inL ("a.sfz")), "A");
    const auto inFolder = l.getChildFile (".velmora-library.xml");
    ASSERT_TRUE (inFolder.existsAsFile());

    // The override now says "B" where the carried file says "A", so the next result shows which of
    // the two was read.
    overrideFile.replaceWithText (R"(<VelmoraLibrary><Categories><Category name="B"><File path="a.sfz"/></Category>)"
                                  R"(</Categories></VelmoraLibrary>)");
    EXPECT_EQ (loadMetadata (settings).categoryByFile.at (inL ("a.sfz")), "A") << "the folder's file wins from now on";
    EXPECT_TRUE (overrideFile.existsAsFile()) << "override files are never written or removed";
}
TEST_F (LibraryMetadata, ADamagedUserFileIsKeptAsideBeforeAnythingWritesANewOne)
{
    // Before the mend its categories and order vanished silently and the first save overwrote it.
    const juce::String damaged = "<VelmoraLibrary version=\"6\"><Category name=\"Keys\"><File path=\"a.sfz\"";
    const auto file = l.getChildFile (".velmora-library.xml");
    // The pattern ends in a wildcard so that it counts the first copy, named just ".corrupt",
    // along with later ones whose names go on after that.
    const auto copies = [this]
    { return l.findChildFiles (juce::File::findFiles, false, ".velmora-library.xml.corrupt*").size(); };

    // Seven rounds go past the limit of five copies, so both the growth and the removal of older
    // ones are covered.
    for (int round = 1; round <= 7; ++round)
    {
        SCOPED_TRACE (round);
        // The round number makes each damaged text different, so the check in round 1 can tell
        // which one was set aside.
        ASSERT_TRUE (file.replaceWithText (damaged + juce::String (round)));
        const auto loaded = loadMetadata (record (false));
        // The load alone has to make the copy and report the file, before any save takes place.
        EXPECT_TRUE (loaded.metadataNotice.contains (file.getFullPathName())) << loaded.metadataNotice;
        EXPECT_EQ (copies(), std::min (round, 5)) << "the newest five copies are kept";
        if (round == 1)
            EXPECT_EQ (l.getChildFile (".velmora-library.xml.corrupt").loadFileAsString(), damaged + "1");

        // Saving leaves a readable file behind, so the load after it gives no notice. The next
        // round then damages that file again.
        auto edited = loaded;
        edited.categoryOrder = { "Pads" };
        ASSERT_TRUE (writeUserMetadata (edited, makeMetadataXml (edited)));
        EXPECT_NE (readMetadataFile (file), nullptr);
        EXPECT_EQ (loadMetadata (record (false)).metadataNotice, "") << "a readable file is left alone";
    }

    // A save alone (no load before it) keeps the damaged file too.
    ASSERT_TRUE (file.replaceWithText (damaged));
    // Removing the first copy frees the plain ".corrupt" name, so the one made by the save below
    // is found under it.
    l.getChildFile (".velmora-library.xml.corrupt").deleteFile();
    ASSERT_TRUE (writeUserMetadata (record (false), makeMetadataXml (record (false))));
    EXPECT_EQ (l.getChildFile (".velmora-library.xml.corrupt").loadFileAsString(), damaged);
}
} // namespace velmora::library_settings
