/*
 * Turns the engine's current instrument into canonical SFZ output, and runs edits that change the
 * SFZ document and then rebuild the instrument from it. Text for the plugin goes through
 * buildCanonicalDocument, while an export takes its own copies and leaves the writing to a task
 * that the caller runs. Each edit calls takeOverActivatedSfzLoad before it reads the document, the
 * published instrument or the playback state, which all of them share. It then hands
 * SamplerDocumentMutationRunner two callbacks: one changes the document and reports success, the
 * other rebuilds. Removing groups needs a further step after the run, because the playback state
 * has to follow the new group numbering.
 */
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/LegacyRoundRobinFamilies.h"
#include "engine/editing/SamplerDocumentMutationRunner.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/saving/SamplerSfzFileWriter.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/editing/SfzDocumentRegionEditor.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

namespace velmora::engine
{
namespace
{
// Only a count of exactly 1 picks the singular: 1 gives one, while 0 and 2 both give many.
juce::String byCount (std::size_t count, const char* one, const char* many)
{
    return count == 1 ? one : many;
}
} // namespace

SamplerEngine::CanonicalDocument SamplerEngine::buildCanonicalDocument (const fx::FxState& fx,
                                                                       const SfzSaveFeaturePolicy& policy,
                                                                       const fx::GroupFxStateMap* groupFx) const
{
    // The instrument and state are loaded once and kept in the result, so the raw pointers given
    // to the builder stay valid and the caller goes on with the same instrument the document was
    // built from.
    CanonicalDocument canonical{ instrument.load(), playbackState.load(), {}, {}, {} };
    SfzSaveDocumentBuilder::buildDocument (sfz::SfzDocumentEditor(), document, canonical.instrument.get(),
                                           canonical.state.get(), fx, canonical.document, canonical.header,
                                           canonical.regionIndexList, policy, groupFx);
    return canonical;
}

juce::String SamplerEngine::capturePluginDocument (const fx::FxState& fx, const SfzSaveFeaturePolicy& policy,
                                                   const fx::GroupFxStateMap* groupFx) const
{
    // The order matters: the preparation step needs the region index list filled by this build,
    // together with the instrument that build used, and the writer needs the header from it.
    auto canonical = buildCanonicalDocument (fx, policy, groupFx);
    SfzSaveDocumentBuilder::prepareDocumentForPluginState (sfz::SfzDocumentEditor(), canonical.document,
                                                           canonical.instrument.get(), canonical.regionIndexList);
    return sfz::SfzWriter().writeToString (canonical.document, canonical.header);
}

std::function<juce::Result()> SamplerEngine::makeExportCopyTask (const juce::File& destination, fx::FxState fx,
                                                                 SfzSaveFeaturePolicy policy,
                                                                 fx::GroupFxStateMap groupFx) const
{
    // The task captures copies of the document and settings and its own hold on the instrument and
    // state, but not the engine. Edits made after this call therefore don't change which document
    // it exports.
    return [destination, copy = document, published = instrument.load(), state = playbackState.load(), fx, policy,
            groupFx]() mutable
    {
        sfz::SfzDocumentEditor editor;
        juce::String error;
        if (SamplerSfzFileWriter().exportFile (destination, copy, published.get(), state.get(), fx, policy, editor,
                                               &error, &groupFx))
            return juce::Result::ok();

        return juce::Result::fail (error); // an empty message reads "Unknown Error"
    };
}

bool SamplerEngine::setRegionEditStates (const std::vector<RegionEditState>& edits, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (edits.empty())
        return true;

    const auto published = instrument.load();
    // Worked out before the run, from the instrument as published before these edits, and then
    // captured by the mutation.
    const auto roundRobinMoved = LegacyRoundRobinFamilies::changesRoundRobinPosition (published.get(), edits);

    return SamplerDocumentMutationRunner().run (
        document, playbackState.load(), published, error,
        byCount (edits.size(), "Could not update SFZ region.", "Could not update SFZ regions."), true,
        [&]
        {
            // The first edit that fails ends the mutation with false, and the edits after it are
            // not tried.
            for (const auto& edit : edits)
                if (! sfz::SfzDocumentRegionEditor::setRegionEditState (document, edit))
                    return false;

            // Families are linked once, after every edit is in the document, so linking sees the
            // final positions and not a half-applied set.
            if (roundRobinMoved)
                LegacyRoundRobinFamilies::linkFamilies (document);
            return true;
        },
        [this] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool reuse,
                std::shared_ptr<const PlaybackInstrument> previous)
        { return rebuildInstrumentFromCurrentDocument (mode, rebuildError, ! reuse, std::move (previous)); });
}

bool SamplerEngine::setMicrotuningScale (const MicrotuningScale& scale, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    // Without blocks there is nothing to write a scale into, so the call is refused before the
    // runner starts. The message is optional, as error may be null.
    if (document.blocks.empty())
    {
        if (error != nullptr)
            *error = "Load an SFZ instrument before changing the scale.";
        return false;
    }

    return SamplerDocumentMutationRunner().run (
        document, playbackState.load(), instrument.load(), error, "Could not update microtuning scale.", true,
        [&] { return sfz::SfzDocumentEditor().setMicrotuningScale (document, scale); },
        [this] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool reuse,
                std::shared_ptr<const PlaybackInstrument> previous)
        { return rebuildInstrumentFromCurrentDocument (mode, rebuildError, ! reuse, std::move (previous)); });
}

// The indices serve only to word the error message. The change itself comes from structure, which
// canonicalise applies to the document, and deleteFiles just sets the runner's flag; no file is
// deleted here.
bool SamplerEngine::removeRegions (const InstrumentStructure& structure, const std::vector<int>& regionIndices,
                                   bool deleteFiles, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    return SamplerDocumentMutationRunner().run (
        document, playbackState.load(), instrument.load(), error,
        byCount (regionIndices.size(), "Could not remove SFZ region.", "Could not remove SFZ regions."), ! deleteFiles,
        [&] { return sfz::SfzRoundRobinDocumentWriter::canonicalise (document, structure, true); },
        [this] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool reuse,
                std::shared_ptr<const PlaybackInstrument> previous)
        { return rebuildInstrumentFromCurrentDocument (mode, rebuildError, ! reuse, std::move (previous)); });
}

bool SamplerEngine::removeGroups (const juce::StringArray& names, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto removal = GroupRemoval::makeRemovalList (names);
    // With no group left to remove the result is false and error stays untouched, so a caller
    // can't count on a message.
    if (removal.isEmpty())
        return false;

    // Both are loaded before the run, because the rebuild replaces the instrument and the old
    // state is still needed afterwards.
    const auto previousInstrument = instrument.load();
    const auto previousState = playbackState.load();
    // Filled by removeGroupBlocks inside the mutation and read again after the run, so it has to
    // outlive the callback.
    std::vector<int> kept;

    const auto removed = SamplerDocumentMutationRunner().run (
        document, previousState, previousInstrument, error, "Could not remove group.", true,
        [&] { return GroupRemoval::removeGroupBlocks (document, removal, kept); },
        [this] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool,
                std::shared_ptr<const PlaybackInstrument> previous)
        { return rebuildInstrumentFromCurrentDocument (mode, rebuildError, true, std::move (previous)); });

    // Carries the earlier state over to the rebuilt structure with the help of kept. If the
    // removal failed, or there was no earlier state or instrument, nothing is published here; the
    // result reports the removal alone.
    if (removed && previousState != nullptr && previousInstrument != nullptr)
        if (const auto rebuilt = instrument.load(); rebuilt != nullptr)
            publishPlaybackState (GroupRemoval::renumberState (*previousState, rebuilt->structure, kept));

    return removed;
}
} // namespace velmora::engine
