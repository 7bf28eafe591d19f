#pragma once

namespace velmora::engine
{
/** Which optional content a canonical save writes, as the save, export and plug-in state callers ask for
    it. Both are on for every caller today, and SfzSaveDocumentBuilder::buildDocument writes everything
    whatever they hold: no caller yet needs a document with a part left out, so none is defined. A plain
    value, copied freely. */
struct SfzSaveFeaturePolicy
{
    bool includeRuntimeSettings = true; // group, note and global settings of the playback state
    bool includeEffects = true;         // effect racks and per-group effects

    bool operator== (const SfzSaveFeaturePolicy&) const = default;
};
} // namespace velmora::engine
