/*
 * Connects font requests to the font files compiled into the program. A look-and-feel passes a
 * font to findEmbeddedTypeface, which checks the family name, turns the style name into a face,
 * finds that face's bytes and gets the typeface from the shared EmbeddedTypefaceCache. A null
 * result at the end of this path tells the caller to resolve the font in its usual way. The
 * functions keep no changing state of their own; their tables are constant.
 */
#include "ui/kit/EmbeddedFonts.h"

#include "ui/kit/EmbeddedTypefaceCache.h"

#include <VelmoraFonts.h>

namespace velmora::ui::fonts
{
// The pointers refer to data built into the program, so nobody frees them. A face yields the same
// address on each call, which matters because the cache uses that address as its key.
Resource montserrat (MontserratFace face)
{
    using namespace VelmoraFonts;
    // With no default case, compilers that check enum switches can warn when a new face has no
    // entry here.
    switch (face)
    {
        case MontserratFace::thin:
            return { Montserrat_100Thin_ttf, (size_t) Montserrat_100Thin_ttfSize };
        case MontserratFace::thinItalic:
            return { Montserrat_100Thin_Italic_ttf, (size_t) Montserrat_100Thin_Italic_ttfSize };
        case MontserratFace::extraLight:
            return { Montserrat_200ExtraLight_ttf, (size_t) Montserrat_200ExtraLight_ttfSize };
        case MontserratFace::extraLightItalic:
            return { Montserrat_200ExtraLight_Italic_ttf, (size_t) Montserrat_200ExtraLight_Italic_ttfSize };
        case MontserratFace::light:
            return { Montserrat_300Light_ttf, (size_t) Montserrat_300Light_ttfSize };
        case MontserratFace::lightItalic:
            return { Montserrat_300Light_Italic_ttf, (size_t) Montserrat_300Light_Italic_ttfSize };
        case MontserratFace::regular:
            return { Montserrat_400Regular_ttf, (size_t) Montserrat_400Regular_ttfSize };
        case MontserratFace::italic:
            return { Montserrat_400Regular_Italic_ttf, (size_t) Montserrat_400Regular_Italic_ttfSize };
        case MontserratFace::medium:
            return { Montserrat_500Medium_ttf, (size_t) Montserrat_500Medium_ttfSize };
        case MontserratFace::mediumItalic:
            return { Montserrat_500Medium_Italic_ttf, (size_t) Montserrat_500Medium_Italic_ttfSize };
        case MontserratFace::semiBold:
            return { Montserrat_600SemiBold_ttf, (size_t) Montserrat_600SemiBold_ttfSize };
        case MontserratFace::semiBoldItalic:
            return { Montserrat_600SemiBold_Italic_ttf, (size_t) Montserrat_600SemiBold_Italic_ttfSize };
        case MontserratFace::bold:
            return { Montserrat_700Bold_ttf, (size_t) Montserrat_700Bold_ttfSize };
        case MontserratFace::boldItalic:
            return { Montserrat_700Bold_Italic_ttf, (size_t) Montserrat_700Bold_Italic_ttfSize };
        case MontserratFace::extraBold:
            return { Montserrat_800ExtraBold_ttf, (size_t) Montserrat_800ExtraBold_ttfSize };
        case MontserratFace::extraBoldItalic:
            return { Montserrat_800ExtraBold_Italic_ttf, (size_t) Montserrat_800ExtraBold_Italic_ttfSize };
        case MontserratFace::black:
            return { Montserrat_900Black_ttf, (size_t) Montserrat_900Black_ttfSize };
        case MontserratFace::blackItalic:
            return { Montserrat_900Black_Italic_ttf, (size_t) Montserrat_900Black_Italic_ttfSize };
    }
    // Reached only by a value outside the enum. The null address and zero size make the cache
    // return a null typeface.
    return {};
}

// Hands out the raw bytes only; unlike the Montserrat faces, no typeface is made from them here.
Resource bitcountGridSingleInk()
{
    return { VelmoraFonts::BitcountGridSingleInkRegular_ttf,
             (size_t) VelmoraFonts::BitcountGridSingleInkRegular_ttfSize };
}

const std::array<MontserratFace, 18>& montserratWarmOrder()
{
    using F = MontserratFace;
    // A face missing from this list would not fail to compile: the array would be filled up with
    // value 0, which is thin. Built on first call and kept, so the returned reference stays valid.
    static const std::array<MontserratFace, 18> order{
        F::black,        F::blackItalic,      F::bold,     F::boldItalic,     F::extraBold,   F::extraBoldItalic,
        F::extraLight,   F::extraLightItalic, F::italic,   F::light,          F::lightItalic, F::medium,
        F::mediumItalic, F::regular,          F::semiBold, F::semiBoldItalic, F::thin,        F::thinItalic
    };
    return order;
}

juce::Typeface::Ptr getMontserrat (MontserratFace face)
{
    const auto resource = montserrat (face);
    return EmbeddedTypefaceCache::get (resource.data, resource.size);
}

MontserratFace montserratFaceForStyle (const juce::String& style)
{
    // Brings spellings to one form: "Extra-Light Italic" becomes "extralightitalic", is noted as
    // italic, and leaves "extralight" for the weight search.
    auto key = style.toLowerCase().removeCharacters (" -_");
    const bool italic = key.contains ("italic") || key.contains ("oblique");
    key = key.replace ("italic", "").replace ("oblique", "");

    using F = MontserratFace;
    struct Weight
    {
        // Must be lower case without blanks, hyphens or underscores, since it is compared with the
        // normalised key.
        const char* name;
        F upright, slanted;
    };
    // Longer names first: "extrabold" before "bold", "semibold" before "bold".
    static const Weight weights[] = {
        { "extralight", F::extraLight, F::extraLightItalic },
        { "ultralight", F::extraLight, F::extraLightItalic },
        { "extrabold", F::extraBold, F::extraBoldItalic },
        { "ultrabold", F::extraBold, F::extraBoldItalic },
        { "semibold", F::semiBold, F::semiBoldItalic },
        { "demibold", F::semiBold, F::semiBoldItalic },
        { "thin", F::thin, F::thinItalic },
        { "light", F::light, F::lightItalic },
        { "medium", F::medium, F::mediumItalic },
        { "black", F::black, F::blackItalic },
        { "heavy", F::black, F::blackItalic },
        { "bold", F::bold, F::boldItalic },
    };
    // The first name found anywhere in the key wins, so "extralight" and "ultralight" must also
    // stay ahead of "light". Extra words do no harm: "Bold Condensed" still gives bold.
    for (const auto& weight : weights)
        if (key.contains (weight.name))
            return italic ? weight.slanted : weight.upright;
    // Plain "Italic" arrives here with an empty key and keeps its slant; "Regular" and an empty
    // style give the regular face.
    return italic ? F::italic : F::regular;
}

juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    // The family name is compared without regard to case, the placeholder exactly. JUCE leaves
    // that placeholder in a font until a look-and-feel resolves it, so it has to be recognised
    // here.
    if (! name.equalsIgnoreCase (montserratFamily) && name != juce::Font::getDefaultSansSerifFontName())
        return nullptr;
    // A font made with juce::Font::bold reports the style "Bold" and so gets the real bold face.
    return getMontserrat (montserratFaceForStyle (font.getTypefaceStyle()));
}
} // namespace velmora::ui::fonts
