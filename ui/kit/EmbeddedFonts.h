#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace velmora::ui::fonts
{
/** One compiled-in font file: the address of its first byte and its size. */
struct Resource
{
    const void* data = nullptr;
    size_t size = 0;
};

/** The 18 faces of the interface family, Montserrat. */
enum class MontserratFace
{
    thin,
    thinItalic,
    extraLight,
    extraLightItalic,
    light,
    lightItalic,
    regular,
    italic,
    medium,
    mediumItalic,
    semiBold,
    semiBoldItalic,
    bold,
    boldItalic,
    extraBold,
    extraBoldItalic,
    black,
    blackItalic
};

/** The name the interface asks fonts for; the look-and-feels resolve it to the embedded faces. */
inline constexpr const char* montserratFamily = "Montserrat";

Resource montserrat (MontserratFace face);

/** The pixel-grid face of the project name, Bitcount Grid Single Ink Regular. */
Resource bitcountGridSingleInk();

/** Every Montserrat face in the order the main look-and-feel warms the cache: by style name, Black,
    Black Italic, Bold ... Thin, Thin Italic. */
const std::array<MontserratFace, 18>& montserratWarmOrder();

/** The embedded face through the typeface cache (null when it cannot be made). */
juce::Typeface::Ptr getMontserrat (MontserratFace face);

/** The face a style name asks for: "Regular", "Bold", "Italic", "Bold Italic", "SemiBold", "Extra Light
    Italic", "Oblique"...; case and blanks do not matter, an unknown weight is Regular. */
MontserratFace montserratFaceForStyle (const juce::String& style);

/** The embedded face for a font that asks for Montserrat, by name or through the default sans-serif
    placeholder (both look-and-feels make Montserrat their default sans-serif face); null for any other
    font, which the caller resolves as usual. */
juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font);
} // namespace velmora::ui::fonts
