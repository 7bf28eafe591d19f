#pragma once

#include "sfz/settings/InstrumentPlaybackMode.h"
#include "sfz/settings/ModeDefaults.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The per-mode defaults the user saved: "defaults.xml" in the product folder, one "Mode" element per
    playback mode holding the global and group settings, the drum-note sends and the twelve FX slots.
    Modes without stored defaults use the built-in ones. Nothing is cached; every call reads the file.
    Loads run on the message thread or loader threads, saves on the message thread; a save replaces the
    file whole, under the settings lock, after moving a damaged file aside ("defaults.xml.corrupt"). */
namespace velmora::defaults_store
{
/** The stored defaults of the mode, or the built-in ones; always holds a value. Never writes. */
std::optional<hardcoded_defaults::ModeDefaults> loadForMode (InstrumentPlaybackMode mode);

hardcoded_defaults::ModeDefaults makeHardcodedDefaults (InstrumentPlaybackMode mode);

/** The defaults a "Mode" element holds, over the built-in global and group settings; FX slots and
    drum-note sends start empty. Every value is made safe: FX parameters inside their table row's range
    (a non-finite one takes the row default), amounts and sends 0..1. */
std::optional<hardcoded_defaults::ModeDefaults> readDefaultsFromElement (const juce::XmlElement& element,
                                                                         InstrumentPlaybackMode mode);

/** Stores the defaults as the mode's element, last; other children stay. False when the file could not be
    written (it then keeps its old content) or a damaged file could not be moved aside. */
bool saveForMode (InstrumentPlaybackMode mode, const hardcoded_defaults::ModeDefaults& defaults);

/** Sets a damaged "defaults.xml" aside now, before a save replaces it; what to tell the user, or empty. */
juce::String setDamagedFileAside();
} // namespace velmora::defaults_store
