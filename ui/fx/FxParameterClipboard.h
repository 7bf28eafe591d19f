#pragma once

#include "fx/EffectType.h"
#include "fx/FxState.h"

#include <array>

namespace velmora::ui
{
/** The FX slots' parameter clipboard: one copied set per effect type, so a reverb's values paste into
    any reverb slot of any rack but never into a delay. One per process, shared by every editor in it;
    message thread only, never saved. */
class FxParameterClipboard
{
public:
    struct Entry
    {
        fx::FxParameterValues values{};
        bool hasValues = false;
    };

    static FxParameterClipboard& shared();

    /** The entry of a type; types outside 0 ... 7 read the (never written) entry of none. */
    const Entry& get (fx::EffectType) const noexcept;
    /** Stores a set for one of the seven effects; none and other values are ignored. */
    void store (fx::EffectType, const fx::FxParameterValues&) noexcept;

private:
    std::array<Entry, 8> entries{};
};
} // namespace velmora::ui
