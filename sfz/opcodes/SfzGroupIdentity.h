#pragma once

#include "sfz/document/SfzDocument.h"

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

/** The group identity of the regions before the document's first group header: the prefix with the
    ordinal 0. It addresses no group block, so the readers give such regions the neutral settings of
    the mode (those of a group block without opcodes), whatever the later blocks hold. */
inline constexpr const char* beforeFirstGroupId = "__velmora_group_0";

/** True when the name, trimmed, is beforeFirstGroupId (the prefix followed by zeros only). */
bool isBeforeFirstGroup (const juce::String& name);

/** The name the interface shows for the regions before the first group header: "Group 1" unless a
    group block claims that name (a block labelled so, or an unlabelled first group block, as the
    readers' lookup finds them), else "Ungrouped", numbered from 2 while a block claims that too. */
juce::String nameOfRegionsBeforeFirstGroup (const sfz::SfzDocument& document);

/** True for a "<master>" block (kept as a block of unknown type with its header word). Its opcodes apply
    to the groups after it, up to the next master or global block; the readers and the compiler put them
    beneath each such group's own. */
bool isMasterBlock (const sfz::SfzBlock& block);
} // namespace velmora::sfz_group_identity
