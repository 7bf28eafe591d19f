/*
 * Checks that the fonts built into the program load under the expected names and that JUCE fonts
 * asking for Montserrat end up on them. The first test walks a table of faces and styles in both
 * directions, the second compares glyph outlines of the Bitcount face, and the third resolves
 * juce::Font objects through the default look-and-feel. The typeface comparisons there are by
 * pointer, so they depend on getMontserrat returning one shared object per face.
 */
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/EmbeddedTypefaceCache.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using fonts::MontserratFace;

// The faces the interface draws with, as the font files name them.
TEST (EmbeddedFonts, EveryFaceLoadsUnderItsFamilyAndStyle)
{
    using F = MontserratFace;
    // Each style string is used twice: the loaded typeface must report it, and
    // montserratFaceForStyle must map it back to the same face. The spelling therefore has to
    // match the font data exactly, as in "ExtraLight Italic" with a single space.
    const std::pair<F, const char*> faces[] = {
        { F::thin, "Thin" },
        { F::thinItalic, "Thin Italic" },
        { F::extraLight, "ExtraLight" },
        { F::extraLightItalic, "ExtraLight Italic" },
        { F::light, "Light" },
        { F::lightItalic, "Light Italic" },
        { F::regular, "Regular" },
        { F::italic, "Italic" },
        { F::medium, "Medium" },
        { F::mediumItalic, "Medium Italic" },
        { F::semiBold, "SemiBold" },
        { F::semiBoldItalic, "SemiBold Italic" },
        { F::bold, "Bold" },
        { F::boldItalic, "Bold Italic" },
        { F::extraBold, "ExtraBold" },
        { F::extraBoldItalic, "ExtraBold Italic" },
        { F::black, "Black" },
        { F::blackItalic, "Black Italic" },
    };
    for (const auto& [face, style] : faces)
    {
        const auto typeface = fonts::getMontserrat (face);
        // Stops the test on null, because the next lines dereference the typeface.
        ASSERT_NE (typeface, nullptr) << style;
        EXPECT_EQ (typeface->getName(), "Montserrat") << style;
        EXPECT_EQ (typeface->getStyle(), style);
        EXPECT_EQ (fonts::montserratFaceForStyle (style), face) << style;
    }
    // One entry for each of the 18 faces in the table above; a new face has to be added to both.
    EXPECT_EQ (fonts::montserratWarmOrder().size(), 18u);
}

TEST (EmbeddedFonts, BitcountFaceHasEveryPrintableAsciiCharacter)
{
    const auto resource = fonts::bitcountGridSingleInk();
    const auto typeface = EmbeddedTypefaceCache::get (resource.data, resource.size);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Bitcount Grid Single Ink");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // A character the face lacks is drawn as its .notdef glyph: every printable one must differ from it.
    juce::Path missing;
    // U+E000 is in Unicode's private use area, so the face is expected to have no character there
    // and to hand back the fallback outline.
    typeface->getOutlineForGlyph (0xE000, missing);
    // Starts after the space, 0x20, because a space has no outline and would fail the isEmpty
    // check; its width is tested below instead.
    for (juce::juce_wchar c = 0x21; c <= 0x7E; ++c)
    {
        juce::Path outline;
        typeface->getOutlineForGlyph ((int) c, outline);
        EXPECT_FALSE (outline.isEmpty()) << (char) c;
        EXPECT_NE (outline.toString(), missing.toString()) << (char) c;
    }
    EXPECT_GT (typeface->getStringWidth (" "), 0.0f);
}

TEST (EmbeddedFonts, MontserratFontsResolveToTheEmbeddedFaces)
{
    // The ui tests run with SFZLookAndFeel as the default look-and-feel, as the editor installs it.
    struct Case
    {
        juce::Font font;
        MontserratFace face;
    };
    // juce::Font's style flags cover bold and italic but not semi-bold, so this weight has to be
    // chosen by its style name.
    auto semiBold = juce::Font ("Montserrat", 14.0f, juce::Font::plain);
    semiBold.setTypefaceStyle ("SemiBold");
    const Case cases[] = {
        { juce::Font ("Montserrat", 14.0f, juce::Font::bold), MontserratFace::bold },
        { juce::Font ("Montserrat", 13.0f, juce::Font::plain), MontserratFace::regular },
        { juce::Font ("Montserrat", 20.0f, juce::Font::italic), MontserratFace::italic },
        { juce::Font ("Montserrat", 9.0f, juce::Font::bold | juce::Font::italic), MontserratFace::boldItalic },
        { semiBold, MontserratFace::semiBold },
        { juce::Font (15.0f, juce::Font::bold), MontserratFace::bold }, // the default sans-serif name
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.font.getTypefacePtr(), fonts::getMontserrat (c.face))
            << c.font.getTypefaceName() << " " << c.font.getTypefaceStyle();

    // Other families are left to the system.
    const juce::Font mono ("DejaVu Sans Mono", 14.0f, juce::Font::plain);
    // The system may substitute another family if this one is not installed, so the test asks only
    // for some typeface that is not Montserrat.
    ASSERT_NE (mono.getTypefacePtr(), nullptr);
    EXPECT_NE (mono.getTypefacePtr()->getName(), "Montserrat");
}
} // namespace
} // namespace velmora::ui::test
