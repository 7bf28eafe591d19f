#include "plugin/render/RenderCommand.h"

#include "engine/midi/MidiScore.h"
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

struct Arguments
{
    juce::File sfz, midi, wav;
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
        static const juce::StringArray known{ "--sfz", "--midi", "--wav", "--block", "--rate", "--voices" };

        if (! known.contains (name))
        {
            error = "unknown argument \"" + name + "\" (" + RenderCommand::usage + ")";
            return std::nullopt;
        }
        if (i + 1 >= arguments.size())
        {
            error = name + " needs a value (" + RenderCommand::usage + ")";
            return std::nullopt;
        }
        if (seen.containsKey (name))
        {
            error = name + " is given twice";
            return std::nullopt;
        }
        seen.set (name, arguments[++i]);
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
    return file.existsAsFile() && juce::FileInputStream (file).openedOk();
}

int fail (std::ostream& err, const juce::String& message)
{
    err << "velmora-render: " << message << std::endl;
    return 1;
}
} // namespace

int RenderCommand::run (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                        const VelmoraAudioProcessor::Options& options)
{
    juce::String error;
    const auto parsed = parse (arguments, error);
    if (! parsed)
        return fail (err, error);

    if (! isReadableFile (parsed->sfz))
        return fail (err, "cannot read the SFZ file " + parsed->sfz.getFullPathName());

    const auto score = engine::MidiScore::readFile (parsed->midi, parsed->sampleRate);
    if (! score.success)
        return fail (err, score.error);

    // The WAV goes to a file beside the target first, so that a failed render leaves nothing behind.
    const auto& target = parsed->wav;
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return fail (err, "cannot write the WAV file " + target.getFullPathName());

    juce::TemporaryFile temporary (target);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (stream->openedOk())
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), parsed->sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }
    if (writer == nullptr)
        return fail (err, "cannot write the WAV file " + target.getFullPathName());

    OfflineRenderer::Settings settings;
    settings.sampleRate = parsed->sampleRate;
    settings.blockSize = parsed->blockSize;
    OfflineRenderer renderer (settings, options);

    juce::String warnings;
    if (! renderer.loadSfzFile (parsed->sfz, &error, &warnings))
        return fail (err, "could not load " + parsed->sfz.getFullPathName() + ": " +
                              error.upToFirstOccurrenceOf ("\n", false, false));

    for (const auto& line : juce::StringArray::fromLines (warnings.trimEnd()))
        if (line.isNotEmpty())
            err << "velmora-render: warning: " << line << "\n";

    const auto result = renderer.render (score.score, [&writer] (const juce::AudioBuffer<float>& block, int numSamples)
                                         { return writer->writeFromAudioSampleBuffer (block, 0, numSamples); });

    auto written = result.success && writer->flush();
    writer.reset();
    written = written && temporary.overwriteTargetFileWithTemporary();
    if (! written)
        return fail (err, "cannot write the WAV file " + target.getFullPathName());

    out << "rendered " << juce::String (result.audioSeconds, 2) << " s to " << target.getFullPathName() << "\n"
        << "real-time factor: " << juce::String (result.realTimeFactor, 2) << "\n"
        << "peak voices: " << result.peakVoices << std::endl;
    return 0;
}
} // namespace velmora::plugin
