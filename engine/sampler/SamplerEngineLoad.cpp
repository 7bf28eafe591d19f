#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/sampler/SfzLoadFixups.h"
#include "engine/samples/LoadTiming.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzSamplePathRelocator.h"
#include "sfz/opcodes/DisagreeingGroupSplitter.h"
#include "sfz/opcodes/SfzKeyOffsets.h"
#include "sfz/opcodes/SfzStandardFlexEnvelopeControllers.h"
#include "sfz/settings/ModeDefaults.h"

#include <iostream>

namespace velmora::engine
{
namespace
{
using Timing = brevont::load_timing::Span<brevont::load_timing::Lane::sfz>;

void setText (juce::String* target, const juce::String& text)
{
    if (target != nullptr)
        *target = text;
}

} // namespace

std::shared_ptr<PreparedSfzLoad> SamplerEngine::prepareSfzLoad (const juce::File& file, InstrumentPlaybackMode mode,
                                                                juce::String* error, juce::String* warnings,
                                                                const LoadProgressCallback& progress,
                                                                const juce::File& sampleFolder,
                                                                const juce::String& documentText)
{
    setText (error, {});
    setText (warnings, {});

    const auto report = [&progress] (double fraction, const juce::String& stage)
    {
        if (progress)
            progress ({ fraction, stage });
    };

    const auto generation = pool.getPreloadGeneration();
    const auto detail = file.getFileName();
    Timing timing ("sfz.prepare_program", detail);
    const auto searchesSampleFolder = sampleFolder.isDirectory();

    if (documentText.isNotEmpty() && ! searchesSampleFolder)
    {
        const auto cached =
            pool.findPreparedProgram (SharedSamplePool::makePreparedProgramKey (documentText, file, mode));

        if (pool.getHostPreloadState().manifestConfigured)
        {
            std::cerr << (cached != nullptr ? "QUILLON Program activation: prepared cache hit"
                                            : "QUILLON Program activation: cache miss, preparing on demand")
                      << std::endl;
        }

        if (cached != nullptr)
        {
            auto result = std::make_shared<PreparedSfzLoad> (*cached);
            timing.mark ("sfz.prepared_cache_hit", detail);
            report (0.99, "Using prepared Program");
            return result;
        }
    }

    timing.mark ("sfz.prepared_cache_miss", detail);
    report (0.03, "Parsing SFZ");

    // A save or export into this folder that a kill cut short left its hidden temporary files behind.
    if (file.getFullPathName().isNotEmpty() && ! library::LibraryFileAccess::isArchiveEntry (file))
    {
        library::FileReplacement::removeKilledTemporaries (file.getParentDirectory());
        library::FileReplacement::removeKilledTemporaries (
            file.getSiblingFile (file.getFileNameWithoutExtension() + " Samples"));
    }

    const sfz::SfzParser parser;
    auto parsed = documentText.isNotEmpty() ? parser.parseText (documentText, file) : parser.parseFile (file);
    timing.mark ("sfz.parse", detail);

    if (parsed.error.isNotEmpty())
    {
        setText (error, parsed.error);
        return {};
    }

    report (0.12, "Compiling regions");

    // Every reader of the document runs on this thread from here to the settings; what none of them
    // used is what the program does not play.
    const sfz::SfzOpcodeReads::Recording reads;
    const auto modeDefaults = sfz_load_fixups::usesModeDefaults (file, documentText);

    auto document = std::move (parsed.document);
    sfz::SfzKeyOffsets::apply (document);
    sfz_load_fixups::insertGroupBeforeLeadingRegion (document);
    sfz_load_fixups::insertGroupAfterMasterBeforeRegion (document);
    if (modeDefaults)
    {
        // After the groups are whole, so that regions right under a master are named after it too.
        document.otherPlayersLevelDb = hardcoded_defaults::makeForMode (mode).group.volumeDb;
        sfz_load_fixups::labelGroupsFromSwitchOrMaster (document);
        sfz_load_fixups::separateGroupsSharingALabel (document);
        sfz::SfzStandardFlexEnvelopeControllers::apply (document);
    }

    if (searchesSampleFolder)
        sfz::SfzSamplePathRelocator::relocateMissingSamples (document, sampleFolder);

    juce::String buildWarnings;
    sfz_load_fixups::appendWarningLines (buildWarnings, parsed.warnings);

    // A tone group plays one setting per group: regions that state different ones become groups of their
    // own. A file this program wrote holds group settings in its group blocks, and on regions only
    // where a hand edit put SFZ v1 envelope opcodes.
    if (mode == InstrumentPlaybackMode::tone)
    {
        juce::StringArray splits;
        sfz::DisagreeingGroupSplitter::split (document, ! modeDefaults, splits);
        sfz_load_fixups::appendWarningLines (buildWarnings, splits.joinIntoString ("\n"));
    }
    auto compiled = build (document, mode, buildWarnings, true);
    timing.mark ("sfz.compile", detail);

    buildWarnings.clear();
    sfz_load_fixups::appendWarningLines (buildWarnings, compiled.warnings);

    if (compiled.errorMessage.isNotEmpty())
    {
        setText (error, compiled.errorMessage);
        setText (warnings, buildWarnings);
        return {};
    }

    report (0.2, "Preparing samples");

    const auto host = pool.getHostPreloadState();
    auto previous = host.manifestConfigured && host.preloadMode == LibraryPreloadMode::fullLibrary
                        ? std::shared_ptr<const PlaybackInstrument>()
                        : instrument.load();

    LoadProgressCallback storeProgress;

    if (progress)
        storeProgress = [&progress] (const LoadProgress& stored) {
            progress ({ 0.2 + 0.76 * stored.fraction, stored.stage });
        };

    auto loaded = sampleStore.loadInstrument (std::move (compiled), storeProgress, std::move (previous), true);
    timing.mark ("sfz.samples", detail);

    auto allWarnings = buildWarnings;
    sfz_load_fixups::appendWarningLines (allWarnings, loaded.warnings);

    if (loaded.error.isNotEmpty() || loaded.instrument == nullptr)
    {
        setText (error, loaded.error.isNotEmpty() ? loaded.error : juce::String ("The samples could not be loaded."));
        setText (warnings, allWarnings);
        return {};
    }

    const auto& playable = *loaded.instrument;

    if (mode == InstrumentPlaybackMode::drums)
        report (0.97,
                "Preparing settings for " + juce::String ((int) playable.structure.drumNotes.size()) + " sample notes");
    else
        report (0.97, "Preparing settings for " +
                          juce::String (PlaybackInstrumentQueries::getRuntimeGroupNames (playable).size()) + " groups");

    juce::StringArray settingsWarnings;
    auto result = assemblePreparedLoad (std::move (document), loaded.instrument, mode, modeDefaults, &settingsWarnings);
    timing.mark ("sfz.runtime_metadata", detail);

    const auto unplayed = sfz_load_fixups::describeUnplayed (result->document, parsed.directives, reads);
    result->document.unplayedOpcodeNames = sfz_load_fixups::unplayedOpcodeNames (result->document, reads);

    allWarnings = buildWarnings;
    sfz_load_fixups::appendWarningLines (allWarnings, unplayed);
    sfz_load_fixups::appendWarningLines (allWarnings, loaded.warnings);
    sfz_load_fixups::appendWarningLines (allWarnings, settingsWarnings.joinIntoString ("\n"));
    setText (warnings, allWarnings);
    report (0.99, "Preparing interface");

    if (documentText.isNotEmpty() && ! searchesSampleFolder && loaded.warnings.isEmpty() &&
        ! loaded.hasUnavailableSamples())
        pool.storePreparedQuillonProgram (documentText, file, mode, *result, generation);

    return result;
}

void SamplerEngine::activatePreparedSfzLoad (std::shared_ptr<PreparedSfzLoad> prepared, bool stopVoices)
{
    if (prepared == nullptr)
        return;

    takeOverActivatedSfzLoad();

    document = std::move (prepared->document);
    useModeDefaults = prepared->useModeDefaults;
    fxState = prepared->fxState;
    globalSettings = prepared->globalSettings;

    publishInstrument (std::move (prepared->instrument));
    publishPlaybackState (std::move (prepared->playbackState));

    requestVoiceReset (stopVoices ? VoiceReset::stopWithShortFade : VoiceReset::roundRobinPositions);
    requestVoiceReset (VoiceReset::firstProgram);
}

bool SamplerEngine::takeOverActivatedSfzLoad()
{
    auto load = activatedSfzLoad.exchange ({});

    if (load == nullptr)
        return false;

    document = std::move (load->document);
    useModeDefaults = load->useModeDefaults;
    fxState = load->fxState;
    globalSettings = load->globalSettings;
    retirePreparedLoad (std::move (load));
    return true;
}

void SamplerEngine::retirePreparedLoad (std::shared_ptr<PreparedSfzLoad> load)
{
    // Walked as a chain, not recursively: every swap before a takeover adds a link.
    while (load != nullptr)
    {
        retire (std::move (load->instrument));
        retire (std::move (load->playbackState));
        retire (std::move (load->replacedInstrument));
        retire (std::move (load->replacedPlaybackState));
        auto older = std::move (load->replacedLoad);
        retire (std::move (load));
        load = std::move (older);
    }
}
} // namespace velmora::engine
