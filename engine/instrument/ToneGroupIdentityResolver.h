#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::engine
{
/** Names the runtime groups a tone group of the groups panel stands for, and carries the switched-off
    state of tone groups from one structure to the next after the document was rewritten. Stateless;
    message and loader threads (it builds strings). */
struct ToneGroupIdentityResolver
{
    /** The group's runtime group names; without any, its runtime identity "__velmora_group_" + its
        number when it has one (> 0); else nothing. */
    static juce::StringArray runtimeTargetsFor (const ToneGroupStructure& group);

    /** The first tone group of after that an edit added to before: one with a runtime target no group of
        before had (ignoring case; any group with targets when before had none), or one without targets
        whose group number (> 0) no group of before had. */
    static std::optional<ToneGroupStructure> findAddedGroup (const InstrumentStructure& before,
                                                             const InstrumentStructure& after);

    /** Adds to disabledGroups the runtime group names of every new tone group whose partner among the
        previous tone groups was switched off. Each previous group partners at most one new group, taken
        in order: first one that shares a runtime target and has the same name or label (ignoring case),
        else one with the same name or label only. A name already in the list is not added twice
        (compared case-sensitively); a new group without runtime names of its own gains nothing. */
    static void carryDisabledGroups (const InstrumentStructure& newStructure, const InstrumentStructure& previous,
                                     const juce::StringArray& previousDisabled, juce::StringArray& disabledGroups);
};
} // namespace velmora::engine
