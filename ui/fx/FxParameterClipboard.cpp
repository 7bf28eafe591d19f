/*
 * Keeps the last copied parameter set of each effect type in an array indexed by the type's
 * number.
 */
#include "ui/fx/FxParameterClipboard.h"

namespace velmora::ui
{
FxParameterClipboard& FxParameterClipboard::shared()
{
    static FxParameterClipboard clipboard;
    return clipboard;
}

const FxParameterClipboard::Entry& FxParameterClipboard::get (fx::EffectType type) const noexcept
{
    const auto index = static_cast<std::size_t> (type);
    // The reference is to the live entry, so a later store for that type shows through it.
    return entries[index < entries.size() ? index : 0];
}

void FxParameterClipboard::store (fx::EffectType type, const fx::FxParameterValues& values) noexcept
{
    const auto index = static_cast<std::size_t> (type);
    if (index == 0 || index >= entries.size())
        return;
    entries[index] = { values, true };
}
} // namespace velmora::ui
