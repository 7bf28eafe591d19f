#include "engine/sampler/SamplerEngine.h"
#include "engine/saving/SamplerSfzFileWriter.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"

#include <utility>

namespace velmora::engine
{
bool SamplerEngine::saveCanonicalFile (const juce::File& destination, const fx::FxState& fx,
                                       const fx::GroupFxStateMap* groupFx, juce::String* error)
{
    takeOverActivatedSfzLoad(); // the save writes what plays
    const auto fail = [error] (const juce::String& message)
    {
        if (error != nullptr)
            *error = message.isNotEmpty() ? message : juce::String ("Could not save the SFZ file.");
        return false;
    };
    if (error != nullptr)
        error->clear();

    const auto target = SamplerSfzFileWriter::sfzTargetFor (destination);
    if (library::LibraryFileAccess::isReadOnlyDestination (target))
        return fail (SamplerSfzFileWriter::readOnlyDestinationError);

    library::FileReplacement::removeKilledTemporaries (target.getParentDirectory());

    auto canonical = buildCanonicalDocument (fx, {}, groupFx);
    const auto& published = canonical.instrument;
    const auto& state = canonical.state;
    auto& output = canonical.document;
    if (published != nullptr)
    {
        SfzSaveDocumentBuilder::rewriteSamplePathsForTarget (output, canonical.regionIndexList, *published, target);
        SfzSaveDocumentBuilder::clampLoopEndsToInclusiveSampleRange (output, *published, canonical.regionIndexList);
    }
    SfzSaveDocumentBuilder::writeInstrumentGlobalLabel (output, target);
    SfzSaveDocumentBuilder::removeControlDefaultPath (output);

    juce::String message;
    if (! sfz::SfzWriter().writeToFile (output, target, canonical.header, &message))
        return fail (message);

    output.sourceFile = target;
    output.otherPlayersLevelDb.reset();    // it carries this program's header now, and states every loop
    output.includedFiles.clear();          // the file written holds all of it
    const auto mode = state != nullptr ? state->mode : InstrumentPlaybackMode::tone;

    // The written document differs from the one the instrument was compiled from (the canonical layout
    // orders regions its own way and bakes group transposes into the key mapping), so it is compiled
    // again; the loaded samples are reused and the voices keep playing.
    auto previousDocument = std::exchange (document, std::move (output));
    const auto previousModeDefaults = std::exchange (useModeDefaults, false);
    if (published != nullptr && ! rebuildInstrumentFromCurrentDocument (mode, &message, false, published))
    {
        document = std::move (previousDocument);
        useModeDefaults = previousModeDefaults;
        return fail (message);
    }

    fxState = fx;
    globalSettings = RuntimeSettingsReader().readGlobalSettings (document, mode, false);
    rebuildPlaybackStateAfterCanonicalSave (mode, state, published);
    return true;
}

int SamplerEngine::getNumIncludedFiles()
{
    takeOverActivatedSfzLoad();
    return document.includedFiles.size();
}
} // namespace velmora::engine
