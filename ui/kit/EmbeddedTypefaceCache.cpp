#include "ui/kit/EmbeddedTypefaceCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace velmora::ui
{
namespace detail
{
std::atomic<int> embeddedTypefaceCreations{ 0 };
} // namespace detail

namespace
{
/** Whether FreeType opens the bytes as a face JUCE can use. JUCE's Linux typeface code dereferences a
    face it failed to open (and one without character maps), so bytes that make no font must never
    reach it. */
bool isUsableFontData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    const auto opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    const auto usable = opened && face != nullptr && face->num_charmaps > 0 && face->family_name != nullptr;
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return usable;
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaceCache)

EmbeddedTypefaceCache::~EmbeddedTypefaceCache()
{
    {
        const juce::ScopedLock scope (lock);
        typefaces.clear();
    }
    clearSingletonInstance();
}

juce::Typeface::Ptr EmbeddedTypefaceCache::get (const void* data, size_t size)
{
    return getInstance()->getOrCreate (data, size);
}

juce::Typeface::Ptr EmbeddedTypefaceCache::getOrCreate (const void* data, size_t size)
{
    const juce::ScopedLock scope (lock);
    auto& entry = typefaces[data];
    if (entry != nullptr)
        return entry;

    ++detail::embeddedTypefaceCreations;
    juce::Typeface::Ptr created;
    if (isUsableFontData (data, size))
        created = juce::Typeface::createSystemTypefaceFor (data, size);
    // A typeface without a family name has no face behind it: count it as none.
    if (created != nullptr && created->getName().isEmpty())
        created = nullptr;
    entry = created;
    return entry;
}
} // namespace velmora::ui
