#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <set>

namespace velmora::engine
{
namespace
{
const juce::String renameFailure = "Could not rename group.";

juce::String labelOf (const sfz::SfzBlock& block)
{
    return block.getLastOpcodeValue ("group_label").trim();
}

/** The 1-based numbers of the group headers the target names: every header of the tone group one of
    whose runtime targets it is, or whose name or label it is (a tone group of several headers is
    renamed as one); otherwise the header its runtime identity numbers, else the first header labelled
    so (ignoring case). */
std::set<int> headersNamedBy (const sfz::SfzDocument& document, const PlaybackInstrument* instrument,
                              const juce::String& target)
{
    std::set<int> headers;

    if (instrument != nullptr)
    {
        for (const auto& group : instrument->structure.toneGroups)
        {
            const auto targets = ToneGroupIdentityResolver::runtimeTargetsFor (group);
            if (! targets.contains (target, true) && ! group.name.trim().equalsIgnoreCase (target) &&
                ! group.sourceLabel.trim().equalsIgnoreCase (target))
                continue;

            for (const auto& name : targets)
                if (const auto index = sfz_group_identity::getGroupIndex (name); index >= 1)
                    headers.insert (index);
            if (group.sourceIndex >= 1)
                headers.insert (group.sourceIndex);
            if (! headers.empty())
                return headers;
        }
    }

    if (const auto index = sfz_group_identity::getGroupIndex (target); index >= 1)
        return { index };

    auto number = 0;
    for (const auto& block : document.blocks)
    {
        if (block.type != sfz::SfzHeaderType::group)
            continue;
        ++number;
        if (labelOf (block).equalsIgnoreCase (target))
            return { number };
    }

    return headers;
}

/** Each name once (ignoring case), blank ones left out. */
void addOnce (juce::StringArray& names, const juce::String& name)
{
    if (name.isNotEmpty() && ! names.contains (name, true))
        names.add (name);
}
} // namespace

bool SamplerEngine::renameGroup (const juce::String& target, const juce::String& newName, juce::String* error,
                                 juce::StringArray* previousNames)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto wanted = target.trim();
    const auto name = newName.trim();
    const auto published = instrument.load();
    const auto fail = [error]
    {
        if (error != nullptr)
            *error = renameFailure;
        return false;
    };

    // A label is one line of the file: a line break would end it and make the rest an opcode line.
    if (wanted.isEmpty() || name.isEmpty() || name.containsAnyOf ("\r\n"))
        return fail();

    const auto headers = headersNamedBy (document, published.get(), wanted);
    if (headers.empty())
        return fail();

    // What the group was called: its labels, and the name the groups panel showed it under.
    juce::StringArray oldNames;
    auto number = 0;
    auto unchanged = true;
    for (const auto& block : document.blocks)
    {
        if (block.type != sfz::SfzHeaderType::group)
            continue;

        ++number;
        const auto label = labelOf (block);

        if (headers.count (number) != 0)
        {
            addOnce (oldNames, label);
            unchanged = unchanged && label == name;
        }
        else if (label.equalsIgnoreCase (name))
        {
            return fail(); // another group is called so already: the two would share their settings
        }
    }

    if (number < *headers.rbegin())
        return fail();

    if (unchanged)
        return true;

    const auto mutation = [&]
    {
        auto groupNumber = 0;
        auto renaming = false;

        for (auto& block : document.blocks)
        {
            if (block.type == sfz::SfzHeaderType::group)
            {
                renaming = headers.count (++groupNumber) != 0;
                if (renaming)
                    block.setOpcode ("group_label", name);
            }
            else if (renaming && block.type == sfz::SfzHeaderType::region && block.hasOpcode ("group_label") &&
                     oldNames.contains (labelOf (block), true))
            {
                block.setOpcode ("group_label", name); // a region that repeats its group's label keeps doing so
            }
            else if (block.type != sfz::SfzHeaderType::region)
            {
                renaming = false;
            }
        }

        return true;
    };

    const auto stateBefore = playbackState.load();
    if (! runDocumentEdit (renameFailure, false, mutation, error))
        return false;

    // Settings and switch-offs stored under the old label now belong to the new one; entries under the
    // runtime identities stay, as the identities do.
    if (stateBefore != nullptr && ! oldNames.isEmpty())
    {
        auto state = GroupPlaybackStateEditor::copyOf (playbackState.load());
        auto changed = false;

        for (auto& entry : state->groupSettings)
            if (oldNames.contains (entry.groupName.trim(), true))
                entry.groupName = name, changed = true;

        juce::StringArray disabled;
        for (const auto& disabledName : state->disabledGroups)
        {
            const auto renamed = oldNames.contains (disabledName.trim(), true);
            changed = changed || renamed;
            if (! renamed || ! disabled.contains (name))
                disabled.add (renamed ? name : disabledName);
        }
        state->disabledGroups = disabled;

        if (changed)
            publishPlaybackState (std::move (state));
    }

    if (previousNames != nullptr)
        *previousNames = oldNames;

    return true;
}
} // namespace velmora::engine
