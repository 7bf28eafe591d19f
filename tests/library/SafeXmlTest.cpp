/*
 * Pins down what the guarded XML reader accepts, how its nesting check counts, and how it loads
 * file text within a byte limit. The parse table goes through SafeXml::parse, while the preflight
 * is also called directly with small limits. The final test scans the product's source folders as
 * text, so that a direct call to JUCE's parser anywhere else in them fails the run.
 */
#include "library/SafeXml.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::library
{
namespace
{
// Builds depth elements, each inside the one before: nested (2) is "<a><a></a></a>". The result is
// well formed, so only its depth can get it refused.
juce::String nested (int depth)
{
    juce::String text;
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text;
}

TEST (SafeXml, RefusesDeclarationsAndDeepNestingButReadsOrdinaryDocuments)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool parses;
    };

    // Limits are tested in pairs, at the value and one past it. The 5000 self-closing siblings
    // show that depth counts open elements, not the number of tags.
    const Case cases[] = {
        { "plain document", "<?xml version=\"1.0\"?><Root a=\"1\"><Child/></Root>", true },
        { "external DTD", "<!DOCTYPE Root SYSTEM \"/etc/passwd\"><Root>&x;</Root>", false },
        { "internal entity", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", false },
        { "lower-case doctype", "<!doctype r><r/>", false },
        { "entity outside a DTD", "<r><!ENTITY a \"b\"></r>", false },
        { "nesting at the limit", nested (SafeXml::defaultMaxNestingDepth), true },
        { "nesting past the limit", nested (SafeXml::defaultMaxNestingDepth + 1), false },
        { "self-closing siblings do not nest",
          juce::String ("<r>") + juce::String::repeatedString ("<a/>", 5000) + "</r>", true },
        { "markup in comments, CDATA and attributes does not count",
          "<r><!-- <a><a><a> --><![CDATA[<b><b>]]><c x=\"<d>/>\" y='>'/></r>", true },
        { "mismatched close tag", "<r><a></r>", false },
        { "unclosed element", "<r><a>", false },
        { "text outside the root", "<r/>tail", false },
        { "a second root", "<r/><s/>", false },
        { "unterminated comment", "<r><!-- </r>", false },
        { "unquoted attribute", "<r a=1/>", false },
        { "attributes without a blank between them", "<r a='1'b='2'/>", false },
        { "processing instruction before the root", "<?xml version=\"1.0\"?><?app x?><r/>", true },
        { "processing instruction inside an element, then text", "<r>\r\n x<?x?>b", false },
        { "processing instruction inside a closed element", "<r><?x?></r>", false },
        { "processing instruction behind a malformed attribute", "<r><a x/y\"<?x?> b=\"1\"/>c</r>", false },
        { "text beyond ASCII outside names", juce::CharPointer_UTF8 ("<r n=\"\xc3\xa9\xef\xbf\xbd\">\xc3\xa9</r>"),
          true },
        // JUCE ends the name before the replacement character and reads what follows as another tree.
        { "a name with a character that is no letter", juce::CharPointer_UTF8 ("<r><a\xef\xbf\xbdb x=\"</r>\"/></r>"),
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A null result is the only sign of refusal that is checked.
        EXPECT_EQ (SafeXml::parse (c.text, SafeXml::defaultMaxNestingDepth) != nullptr, c.parses);
    }

    // The depth guard counts the way the parser nests, also when attributes hold '>' and "/>".
    juce::String withAttributes;
    // Each start tag is <a v=">/>">. A scan that ended the tag at the first '>' or took the quoted
    // "/>" for a self-closing tag would miscount; four elements are really open, so a limit of 3
    // fails and 4 passes.
    for (int i = 0; i < 4; ++i)
        withAttributes << "<a v=\">/>\">";
    for (int i = 0; i < 4; ++i)
        withAttributes << "</a>";
    EXPECT_FALSE (SafeXml::passesPreflight (withAttributes, 3));
    EXPECT_TRUE (SafeXml::passesPreflight (withAttributes, 4));
}

TEST (SafeXml, ReadsFileTextUpToTheLimit)
{
    test::TempFolder temp;
    // In UTF-8 this text takes 9 bytes for 8 characters, because é needs two.
    const auto file = temp.writeText ("a.xml", juce::String (juce::CharPointer_UTF8 ("<r>\xc3\xa9</r>")));

    juce::String text;
    ASSERT_TRUE (SafeXml::readFileText (file, text));
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("<r>\xc3\xa9</r>")));

    // A limit of 4 is below the 9 bytes. The read fails as a whole and clears the text left by the
    // successful call above, so a caller never sees old or shortened content.
    EXPECT_FALSE (SafeXml::readFileText (file, text, 4));
    EXPECT_TRUE (text.isEmpty());
    EXPECT_FALSE (SafeXml::readFileText (temp.getFolder().getChildFile ("missing.xml"), text));
    // A folder is refused just like a file that does not exist.
    EXPECT_FALSE (SafeXml::readFileText (temp.getFolder(), text));
}

// Every XML the product reads comes from outside (instruments, location files, host state), and JUCE's
// parser hangs or reads other files on some of it: only SafeXml may call it.
TEST (SafeXml, IsTheProductsOnlyWayIntoJucesParser)
{
    const auto root = test::sourceFolder();
    // Guards against a wrong source folder: the loops below would find no files there, and the
    // test would pass without having checked anything.
    ASSERT_TRUE (root.getChildFile ("library/SafeXml.cpp").existsAsFile()) << root.getFullPathName();

    const char* const parserCalls[] = { "XmlDocument", "parseXML", "getXmlFromBinary" };
    juce::StringArray offenders;

    for (const auto* folder : { "sfz", "library", "engine", "fx", "importers", "settings", "plugin", "ui", "tools" })
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.cpp;*.h"))
        {
            const auto file = entry.getFile();
            // The one file that is allowed to call the parser.
            if (file == root.getChildFile ("library/SafeXml.cpp"))
                continue;

            juce::StringArray lines;
            file.readLines (lines);

            for (int i = 0; i < lines.size(); ++i)
            {
                // Only lines that begin with a comment marker are skipped. The search is plain
                // text, so a parser name in a comment behind code, or in a string, still counts as
                // a call.
                const auto line = lines[i].trimStart();
                if (line.startsWith ("//") || line.startsWith ("*") || line.startsWith ("/*"))
                    continue;

                for (const auto* call : parserCalls)
                    if (line.contains (call))
                        offenders.add (file.getRelativePathFrom (root) + ":" + juce::String (i + 1) + ": " + line);
            }
        }
    }

    // Offenders are collected and reported together, so one run shows every place to change.
    EXPECT_TRUE (offenders.isEmpty()) << offenders.joinIntoString ("\n");
}
} // namespace
} // namespace velmora::library
