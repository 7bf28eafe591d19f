#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/sampler/SfzLoadFixups.h"
#include "importers/decent/DecentSamplerSampleMapImporter.h"
#include "importers/exs/ExsSampleMapImporter.h"
#include "importers/kontakt/KontaktSampleMapImporter.h"
#include "importers/korg/KmpSampleMapImporter.h"
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "importers/yamaha/YamahaSampleMapImporter.h"
#include "sfz/import/ImportedSampleMapPolicy.h"
#include "sfz/opcodes/DisagreeingGroupSplitter.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"

namespace velmora::engine
{
namespace
{
void setText (juce::String* target, const juce::String& text)
{
    if (target != nullptr)
        *target = text;
}

/** The import of a format whose regions name sample files on disk. */
template <typename Result>
ForeignImport fromDiskImport (Result result, const juce::String& instrumentName)
{
    ForeignImport imported;
    imported.document = std::move (result.document);
    imported.instrumentName = instrumentName;
    imported.error = result.error;
    imported.warnings = result.warnings;
    return imported;
}
} // namespace

juce::File soundFontSampleFile (const juce::File& soundFont, const juce::String& fileName)
{
    auto name = fileName.replaceCharacters ("/\\", "__");

    while (name.startsWithChar ('.') || name.startsWithChar (' '))
        name = name.substring (1);

    if (name.isEmpty())
        name = "Sample";

    return soundFont.getParentDirectory().getChildFile ("Samples").getChildFile (name);
}

bool SamplerEngine::loadForeignInstrument (const juce::String& firstStage, const ForeignImporter& importer,
                                           std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error,
                                           juce::String* warnings, juce::String* instrumentName,
                                           const LoadProgressCallback& progress)
{
    prepared.reset();
    setText (error, {});
    setText (warnings, {});
    setText (instrumentName, {});

    const auto report = [&progress] (double fraction, const juce::String& stage)
    {
        if (progress)
            progress ({ fraction, stage });
    };

    report (0.03, firstStage);
    auto imported = importer ? importer() : ForeignImport{};

    if (! importer)
        imported.error = "No importer was given.";

    if (imported.error.isNotEmpty())
    {
        setText (error, imported.error);
        setText (warnings, imported.warnings);
        return false;
    }

    setText (instrumentName, imported.instrumentName);
    report (0.18, "Compiling regions");

    auto document = imported.document;
    sfz::ImportedSampleMapPolicy::retainSampleMapOnly (document);

    const auto mode = imported.mode;
    auto priorWarnings = imported.warnings;
    if (mode == InstrumentPlaybackMode::tone)
    {
        // Zones of one instrument that sound differently become groups of their own.
        juce::StringArray splits;
        sfz::DisagreeingGroupSplitter::split (document, false, splits);
        sfz_load_fixups::appendWarningLines (priorWarnings, splits.joinIntoString ("\n"));
    }

    auto compiled = build (document, mode, priorWarnings, true);
    auto allWarnings = compiled.warnings;

    if (compiled.errorMessage.isNotEmpty())
    {
        setText (error, compiled.errorMessage);
        setText (warnings, allWarnings);
        return false;
    }

    report (0.26, "Preparing samples");

    LoadProgressCallback storeProgress;

    if (progress)
        storeProgress = [&progress] (const LoadProgress& stored) {
            progress ({ 0.26 + 0.7 * stored.fraction, stored.stage });
        };

    // Nothing of the instrument playing now is reused: the import's samples are its own, and a memory
    // sample must never be answered by a file that happens to lie under the same name.
    auto loaded =
        sampleStore.loadInstrument (std::move (compiled), storeProgress, {}, false, std::move (imported.memorySamples));
    sfz_load_fixups::appendWarningLines (allWarnings, loaded.warnings);

    if (loaded.error.isNotEmpty() || loaded.instrument == nullptr)
    {
        setText (error, loaded.error.isNotEmpty() ? loaded.error : juce::String ("The samples could not be loaded."));
        setText (warnings, allWarnings);
        return false;
    }

    const auto& playable = *loaded.instrument;
    const auto groupNames = PlaybackInstrumentQueries::getRuntimeGroupNames (playable);

    auto result = std::make_shared<PreparedSfzLoad>();
    result->document = std::move (document);
    result->useModeDefaults = true;
    result->globalSettings = RuntimeSettingsReader().readGlobalSettings (result->document, mode, true);

    juce::StringArray settingsWarnings;
    auto state = readPlaybackState (result->document, playable, groupNames, mode, result->globalSettings, true,
                                    &settingsWarnings);
    sfz_load_fixups::appendWarningLines (allWarnings, settingsWarnings.joinIntoString ("\n"));

    if (mode == InstrumentPlaybackMode::drums)
    {
        // Drum imports carry their groups' entries as well as their notes'.
        const auto settings = RuntimeSettingsReader().readAllGroupSettings (
            result->document, PlaybackInstrumentGroupView (playable), groupNames, mode, true);

        for (int i = 0; i < groupNames.size() && i < (int) settings.size(); ++i)
            state->groupSettings.push_back ({ groupNames[i], settings[(size_t) i] });
    }

    result->playbackState = std::move (state);
    result->instrument = std::move (loaded.instrument);
    prepared = std::move (result);

    setText (warnings, allWarnings);
    report (1.0, "Ready");
    return true;
}

bool SamplerEngine::loadSf2Preset (const juce::File& file, int presetIndex, std::shared_ptr<PreparedSfzLoad>& prepared,
                                   juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                   const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Importing SF2 preset",
        [&]
        {
            auto result = sf2::SampleMapImporter().importPreset (file, presetIndex);
            ForeignImport imported;
            imported.error = result.error;
            imported.warnings = result.warnings;

            if (result.error.isNotEmpty())
                return imported;

            auto& preset = result.instrument;
            imported.instrumentName = preset.name;
            imported.mode = preset.mode;
            imported.memorySamples.reserve (preset.samples.size());

            for (auto& sample : preset.samples)
                imported.memorySamples.push_back ({ soundFontSampleFile (preset.document.sourceFile, sample.fileName),
                                                    std::move (sample.audio), (double) sample.sampleRate });

            imported.document = std::move (preset.document);
            return imported;
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadExsInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared,
                                       juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                       const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Reading EXS sample map",
        [&]
        {
            auto result = exs::SampleMapImporter().importFile (file);
            const auto name = result.instrumentName;
            return fromDiskImport (std::move (result), name);
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadKmpFiles (const juce::Array<juce::File>& files, std::shared_ptr<PreparedSfzLoad>& prepared,
                                  juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                  const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Reading KMP sample maps",
        [&]
        {
            auto result = korg::KmpSampleMapImporter().importFiles (files);
            ForeignImport imported;
            imported.error = result.error;
            imported.warnings = result.warnings;

            if (result.error.isNotEmpty())
                return imported;

            auto& map = result.sampleMap;
            imported.instrumentName = map.instrumentName;
            imported.memorySamples.reserve (map.samples.size());

            for (auto& sample : map.samples)
            {
                // The importer's virtual names are absolute paths below the multisample's folder.
                if (juce::File::isAbsolutePath (sample.path))
                    imported.memorySamples.push_back (
                        { juce::File (sample.path), std::move (sample.audio), sample.sampleRate });
            }

            imported.document = std::move (map.document);
            return imported;
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadDecentSamplerPreset (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared,
                                             juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                             const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Reading Decent Sampler sample map",
        [&]
        {
            auto result = decent::DecentSamplerSampleMapImporter().importFile (file);
            const auto name = result.name;
            return fromDiskImport (std::move (result), name);
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadKontaktInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared,
                                           juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                           const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Reading Kontakt sample map",
        [&]
        {
            auto result = kontakt::KontaktSampleMapImporter().importFile (file);
            const auto name = result.name;
            return fromDiskImport (std::move (result), name);
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadYamahaInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared,
                                          juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                          const LoadProgressCallback& progress)
{
    return loadForeignInstrument (
        "Reading Yamaha waveform map",
        [&]
        {
            auto result = yamaha::YamahaSampleMapImporter().importFile (file);
            const auto name = result.name;
            return fromDiskImport (std::move (result), name);
        },
        prepared, error, warnings, instrumentName, progress);
}

bool SamplerEngine::loadForeignInstrumentFile (const juce::File& file, int presetIndex,
                                               std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error,
                                               juce::String* warnings, juce::String* instrumentName,
                                               const LoadProgressCallback& progress)
{
    switch (instrumentFileFormatOf (file))
    {
        case InstrumentFileFormat::soundFont:
            return loadSf2Preset (file, presetIndex, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::exs:
            return loadExsInstrument (file, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::korgMultisample:
            return loadKmpFiles ({ file }, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::decentSamplerPreset:
        case InstrumentFileFormat::decentSamplerLibrary:
            return loadDecentSamplerPreset (file, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::kontakt:
            return loadKontaktInstrument (file, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::yamaha:
            return loadYamahaInstrument (file, prepared, error, warnings, instrumentName, progress);
        case InstrumentFileFormat::sfz:
        case InstrumentFileFormat::unknown:
            break;
    }

    prepared.reset();
    setText (error, instrumentFileFormatOf (file) == InstrumentFileFormat::sfz
                        ? juce::String ("an SFZ file is loaded as SFZ, not imported")
                        : unknownInstrumentFormatError (file));
    setText (warnings, {});
    setText (instrumentName, {});
    return false;
}
} // namespace velmora::engine
