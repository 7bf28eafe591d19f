#pragma once

#include <juce_core/juce_core.h>

namespace velmora::sfz_group_identity
{
/** The runtime identity of a group block: this prefix followed by the block's 1-based position among
    the document's group blocks ("__velmora_group_3"). Compiled regions carry it as their group id, and
    the runtime settings and effect states of a tone group are published under it. */
inline constexpr const char* runtimeGroupPrefix = "__velmora_group_";

/** The group block number a runtime identity names, or 0 for every other name. The name is trimmed; it
    must then start with the prefix (exact case) followed by decimal digits only. A digit string too long
    for an int saturates at the largest int, which names no block of any real document. Pure; any thread
    but the audio thread (it builds strings). */
int getGroupIndex (const juce::String& name);
} // namespace velmora::sfz_group_identity
