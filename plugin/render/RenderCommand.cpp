#include "plugin/render/RenderCommand.h"

#include "engine/midi/MidiScore.h"
#include "engine/sampler/InstrumentFileFormat.h"
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "library/RegularFile.h"
#include "plugin/render/OfflineRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <ostream>

namespace velmora::plugin
{
namespace
{
constexpr int engineVoices = engine::VoiceManager::numVoices;
constexpr int minBlockSize = 1;
constexpr int maxBlockSize = 16384;
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;

constexpr int maxPresetIndex = 65535;

struct Arguments
{
    juce::File sfz, midi, wav;
    juce::File presetList; // --list-presets: only this is set
    std::optional<int> preset;
    bool strict = false;
    int blockSize = 512;
    double sampleRate = 48000.0;
};

/** A whole decimal integer within the range, or nothing. */
std::optional<int> integerIn (const juce::String& text, int low, int high)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    const auto value = trimmed.getIntValue();
    return value >= low && value <= high ? std::optional<int> (value) : std::nullopt;
}

/** A plain decimal number (digits with at most one point) within the range, or nothing. */
std::optional<double> numberIn (const juce::String& text, double low, double high)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 24 || ! trimmed.containsOnly ("0123456789.") ||
        trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.') || trimmed == ".")
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return value >= low && value <= high ? std::optional<double> (value) : std::nullopt;
}

/** A path as given, relative ones against the working folder. */
juce::File fileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The arguments, or the one-line reason they are refused. */
std::optional<Arguments> parse (const juce::StringArray& arguments, juce::String& error)
{
    Arguments parsed;
    juce::StringPairArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        static const juce::StringArray known{ "--sfz",    "--midi",   "--wav",    "--block",       "--rate",
                                              "--voices", "--preset", "--strict", "--list-presets" };

        if (! known.contains (name))
        {
            error = "unknown argument \"" + name + "\" (" + RenderCommand::usage + ")";
            return std::nullopt;
        }
        if (seen.containsKey (name))
        {
            error = name + " is given twice";
            return std::nullopt;
        }
        if (name == "--strict")
        {
            seen.set (name, "yes");
            continue;
        }
        if (i + 1 >= arguments.size())
        {
            error = name + " needs a value (" + RenderCommand::usage + ")";
            return std::nullopt;
        }
        seen.set (name, arguments[++i]);
    }

    if (seen.containsKey ("--list-presets"))
    {
        if (seen.size() > 1)
        {
            error = "--list-presets takes no other argument (" + juce::String (RenderCommand::usage) + ")";
            return std::nullopt;
        }
        parsed.presetList = fileOf (seen["--list-presets"]);
        return parsed;
    }

    for (const auto* required : { "--sfz", "--midi", "--wav" })
        if (! seen.containsKey (required) || seen[required].isEmpty())
        {
            error = juce::String ("missing ") + required + " (" + RenderCommand::usage + ")";
            return std::nullopt;
        }

    parsed.sfz = fileOf (seen["--sfz"]);
    parsed.midi = fileOf (seen["--midi"]);
    parsed.wav = fileOf (seen["--wav"]);

    if (seen.containsKey ("--block"))
    {
        const auto block = integerIn (seen["--block"], minBlockSize, maxBlockSize);
        if (! block)
        {
            error = "--block must be a whole number of frames from " + juce::String (minBlockSize) + " to " +
                    juce::String (maxBlockSize) + ", not \"" + seen["--block"] + "\"";
            return std::nullopt;
        }
        parsed.blockSize = *block;
    }

    if (seen.containsKey ("--rate"))
    {
        const auto rate = numberIn (seen["--rate"], minSampleRate, maxSampleRate);
        if (! rate)
        {
            error = "--rate must be a sample rate from " + juce::String (minSampleRate, 0) + " to " +
                    juce::String (maxSampleRate, 0) + " Hz, not \"" + seen["--rate"] + "\"";
            return std::nullopt;
        }
        parsed.sampleRate = *rate;
    }

    if (seen.containsKey ("--preset"))
    {
        parsed.preset = integerIn (seen["--preset"], 0, maxPresetIndex);
        if (! parsed.preset)
        {
            error = "--preset must be a preset index from 0 to " + juce::String (maxPresetIndex) +
                    " (see --list-presets), not \"" + seen["--preset"] + "\"";
            return std::nullopt;
        }
    }

    parsed.strict = seen.containsKey ("--strict");

    if (seen.containsKey ("--voices") && integerIn (seen["--voices"], engineVoices, engineVoices) != engineVoices)
    {
        error = "--voices must be " + juce::String (engineVoices) + ", the engine's voice count, not \"" +
                seen["--voices"] + "\"";
        return std::nullopt;
    }

    return parsed;
}

bool isReadableFile (const juce::File& file)
{
    if (library::LibraryFileAccess::isArchiveEntry (file))
        return library::LibraryFileAccess::exists (file);

    return library::RegularFile::openStream (file) != nullptr;
}

int fail (std::ostream& err, const juce::String& message)
{
    err << "velmora-render: " << message.upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    return 1;
}

void printLines (std::ostream& err, const juce::String& prefix, const juce::String& text)
{
    for (const auto& line : juce::StringArray::fromLines (text.trimEnd()))
        if (line.isNotEmpty())
            err << "velmora-render: " << prefix << line << "\n";
}

int listPresets (const juce::File& file, std::ostream& out, std::ostream& err)
{
    if (! isReadableFile (file))
        return fail (err, "cannot read the SoundFont file " + file.getFullPathName());
    if (engine::instrumentFileFormatOf (file) != engine::InstrumentFileFormat::soundFont)
        return fail (err, "--list-presets reads SoundFont (.sf2) files, not " + file.getFileName());

    const auto list = sf2::SampleMapImporter().listPresets (file);
    printLines (err, "warning: ", list.warnings);
    if (list.error.isNotEmpty())
        return fail (err, "could not list the presets of " + file.getFullPathName() + ": " + list.error);

    out << "index\tbank\tprogram\tname\n";
    for (const auto& preset : list.presets)
        out << preset.presetIndex << "\t" << preset.bank << "\t" << preset.presetNumber << "\t" << preset.name << "\n";
    out.flush();
    return 0;
}

/** A private folder in the system's temporary folder, removed with everything in it when this goes. */
struct ScratchFolder
{
    juce::File folder;

    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velmora-render-", ""))
    {
        if (! folder.createDirectory())
            folder = juce::File();
    }
    ~ScratchFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively (false);
    }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
};

/** Whether the format's import writes beside its file: a DecentSampler library unpacks there, a
    Yamaha file's keybanks become WAV files there. */
bool importWritesBesideTheFile (engine::InstrumentFileFormat format)
{
    return format == engine::InstrumentFileFormat::decentSamplerLibrary ||
           format == engine::InstrumentFileFormat::yamaha;
}

/** The sample files of the loaded instrument's regions that have no audio (missing or unreadable), each
    once, in region order. */
juce::StringArray samplesWithoutAudio (VelmoraAudioProcessor& processor)
{
    juce::StringArray paths;
    if (const auto instrument = processor.getEngine().getInstrument())
        for (const auto& region : instrument->regions)
            if (region.sampleData == nullptr)
                paths.addIfNotAlreadyThere (region.region.sampleFile.getFullPathName());
    return paths;
}

/** The importers name each sample file they could not find in a line "<group>: sample not found: <path>"
    and leave its region out. */
int countImportMissingLines (const juce::String& warnings)
{
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (warnings))
        if (line.contains (": sample not found: "))
            ++count;
    return count;
}
} // namespace

int RenderCommand::run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                        const VelmoraAudioProcessor::Options& options)
{
    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        out << RenderCommand::usage << "\n";
        return 0;
    }
    if (arguments.contains ("--version"))
    {
        out << "velmora-render " << VELMORA_VERSION_STRING << "\n";
        return 0;
    }

    juce::String error;
    const auto parsed = parse (arguments, error);
    if (! parsed)
        return fail (err, error);

    if (parsed->presetList != juce::File())
        return listPresets (parsed->presetList, out, err);

    const auto& instrument = parsed->sfz;
    if (! isReadableFile (instrument))
        return fail (err, "cannot read the instrument file " + instrument.getFullPathName());

    const auto format = engine::instrumentFileFormatOf (instrument);
    if (format == engine::InstrumentFileFormat::unknown)
        return fail (err, "cannot open " + instrument.getFullPathName() + ": " +
                              engine::unknownInstrumentFormatError (instrument));
    if (parsed->preset && format != engine::InstrumentFileFormat::soundFont)
        return fail (err, "--preset picks a preset of a SoundFont (.sf2) file, not of " + instrument.getFileName());

    const auto score = engine::MidiScore::readFile (parsed->midi, parsed->sampleRate);
    if (! score.success)
        return fail (err, score.error);

    // Refused before anything is loaded; replace checks again when the WAV is complete.
    const auto& target = parsed->wav;
    if (const auto writable = library::FileReplacement::checkTarget (target); writable.failed())
        return fail (err, "cannot write the WAV file " + target.getFullPathName() + ": " + writable.getErrorMessage());

    auto presetIndex = parsed->preset.value_or (0);
    if (format == engine::InstrumentFileFormat::soundFont && ! parsed->preset)
    {
        const auto list = sf2::SampleMapImporter().listPresets (instrument);
        if (list.error.isNotEmpty() || list.presets.empty())
            return fail (err, "could not load " + instrument.getFullPathName() + ": " +
                                  (list.error.isNotEmpty() ? list.error : juce::String ("it holds no presets")));
        presetIndex = list.presets.front().presetIndex;
    }

    OfflineRenderer::Settings settings;
    settings.sampleRate = parsed->sampleRate;
    settings.blockSize = parsed->blockSize;
    OfflineRenderer renderer (settings, options);

    juce::String warnings;
    // Imported through a link in a scratch folder when the import would write beside the file: it then
    // writes beside the link. The render decodes the samples its notes reach, so the folder stays until
    // the render is done.
    std::optional<ScratchFolder> scratch;
    auto source = instrument;
    if (importWritesBesideTheFile (format))
    {
        scratch.emplace();
        source = scratch->folder.getChildFile (instrument.getFileName());
        if (scratch->folder == juce::File() || ! instrument.createSymbolicLink (source, false))
            return fail (err, "could not make a temporary folder to import " + instrument.getFullPathName() + " in");
    }
    const auto loaded = renderer.loadInstrumentFile (source, presetIndex, &error, &warnings);

    printLines (err, "warning: ", warnings);
    if (! loaded)
        return fail (err, "could not load " + instrument.getFullPathName() + ": " + error);

    // A sample the load's warnings name already (one that is there but does not decode, as "could not be
    // read") is not named again.
    const auto missing = samplesWithoutAudio (renderer.getProcessor());
    for (const auto& path : missing)
        if (! warnings.contains (path) &&
            ! warnings.contains (path.fromLastOccurrenceOf ("/", false, false) + " (could not be read)"))
            err << "velmora-render: " << (juce::File (path).existsAsFile() ? "unreadable sample: " : "missing sample: ")
                << path << "\n";

    const auto numMissing = missing.size() + countImportMissingLines (warnings);
    if (parsed->strict && numMissing > 0)
        return fail (err, "--strict: " + juce::String (numMissing) + (numMissing == 1 ? " sample is" : " samples are") +
                              " missing or unreadable, no WAV was written");

    OfflineRenderer::Result result;
    const auto written = library::FileReplacement::replace (
        target,
        [&] (juce::OutputStream& stream)
        {
            auto borrowed = std::make_unique<library::BorrowedOutputStream> (stream);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (borrowed.get(), parsed->sampleRate, 2, 32, {}, 0));
            if (writer == nullptr)
                return false;
            borrowed.release(); // the writer owns it now

            result = renderer.render (score.score, [&writer] (const juce::AudioBuffer<float>& block, int numSamples)
                                      { return writer->writeFromAudioSampleBuffer (block, 0, numSamples); });
            writer.reset(); // writes the header's sizes
            return result.success;
        });

    printLines (err, "warning: ", result.warnings);
    if (written.failed())
        return fail (err, "cannot write the WAV file " + target.getFullPathName() + ": " +
                              (result.error.isNotEmpty() ? result.error : written.getErrorMessage()));

    out << "rendered " << juce::String (result.audioSeconds, 2) << " s to " << target.getFullPathName() << "\n"
        << "load: " << juce::String (renderer.getLoadCpuSeconds(), 3) << " s\n"
        << "real-time factor: " << juce::String (result.realTimeFactor, 2) << "\n"
        << "peak voices: " << result.peakVoices << std::endl;
    return 0;
}
} // namespace velmora::plugin
