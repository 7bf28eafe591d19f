#include "plugin/processor/InstrumentFileOpener.h"

#include "engine/sampler/InstrumentFileFormat.h"
#include "engine/sampler/SfzLoadFixups.h"
#include "library/LibraryFileAccess.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <ostream>

namespace velmora::plugin
{
namespace
{
// How often the message thread looks for the loader's result and the audio thread's swap: the
// editor's own timer rate, so a load plays within a frame of being ready.
constexpr int pollIntervalMs = 33;

juce::String counted (int count, const char* singular)
{
    return juce::String (count) + " " + singular + (count == 1 ? "" : "s");
}

juce::String oneLine (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text.trim());
    lines.trim();
    lines.removeEmptyStrings();
    return lines.joinIntoString ("; ");
}

juce::String whyItCannotOpen (const juce::File& file)
{
    if (file.isDirectory())
        return "it is a folder, not an instrument file";

    if (! library::LibraryFileAccess::exists (file))
        return "no such file (" + file.getFullPathName() + ")";

    return {};
}
} // namespace

juce::String InstrumentFileOpener::Result::describe() const
{
    if (! success)
        return {};

    return "Loaded " + file.getFileName() + ": " + counted (regionCount, "region") + ", "
           + counted (warnings.size(), "warning");
}

void InstrumentFileOpener::Result::print (std::ostream& out, std::ostream& err) const
{
    for (const auto& failure : failures)
        err << "Could not open " << failure.file.getFileName() << ": " << failure.error << std::endl;

    if (! success && failures.empty())
        err << "No instrument file was given." << std::endl;

    if (! success)
        return;

    out << describe() << std::endl;
    for (const auto& warning : warnings)
        out << warning << std::endl;
}

std::function<void (const InstrumentFileOpener::Result&)>& InstrumentFileOpener::openReporter()
{
    static std::function<void (const Result&)> reporter;
    return reporter;
}

void InstrumentFileOpener::reportOpen (const Result& result)
{
    if (auto& reporter = openReporter(); reporter && (result.success || ! result.failures.empty()))
        reporter (result);
}

InstrumentFileOpener::InstrumentFileOpener (VelmoraAudioProcessor& owner) : processor (owner) {}

InstrumentFileOpener::~InstrumentFileOpener()
{
    stopTimer();

    if (loader.joinable())
        loader.join();
}

void InstrumentFileOpener::openFiles (const juce::Array<juce::File>& files, Completion completion,
                                      int soundFontPreset)
{
    waiting.push_back ({ files, std::move (completion), soundFontPreset });

    if (! current.has_value())
        startNext();
}

InstrumentFileOpener::Result InstrumentFileOpener::prepareFirstFile (VelmoraAudioProcessor& processor,
                                                                     const juce::Array<juce::File>& files,
                                                                     int soundFontPreset)
{
    Result result;

    for (const auto& file : files)
    {
        juce::String error, warnings;
        auto why = whyItCannotOpen (file);

        if (why.isEmpty())
        {
            const auto mode =
                engine::sfz_load_fixups::markedPlaybackMode (file).value_or (InstrumentPlaybackMode::tone);

            std::shared_ptr<const engine::PlaybackInstrument> instrument;
            if (processor.prepareInstrumentFileForDeferredActivation (file, mode, soundFontPreset, &error, &warnings, {},
                                                                     &instrument))
            {
                result.success = true;
                result.instrument = instrument;
                result.file = file;
                result.warnings = juce::StringArray::fromLines (warnings);
                result.warnings.removeEmptyStrings();
                return result;
            }

            why = oneLine (error);
            if (why.isEmpty())
                why = "it could not be loaded";
        }

        result.failures.push_back ({ file, why });
    }

    return result;
}

bool InstrumentFileOpener::isAnyOpenable (const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (engine::instrumentFileFormatOf (juce::File (path)) != engine::InstrumentFileFormat::unknown)
            return true;
    return false;
}

juce::Array<juce::File> InstrumentFileOpener::filesOf (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    for (const auto& path : paths)
        files.add (juce::File (path));
    return files;
}

bool InstrumentFileOpener::finishActivation (VelmoraAudioProcessor& processor, Result& result)
{
    if (! result.success)
        return true;

    auto& engine = processor.getEngine();
    const auto ours = result.instrument.lock();

    // Halfway through a swap the new instrument already plays while its document is not yet in the
    // activated slot to be taken over, and the waiting slot is already empty: what is seen then is
    // looked at again at the next tick.
    const auto swapSequence = processor.getDeferredSwapSequence();
    if ((swapSequence & 1u) != 0)
        return false;

    // Whether a swap happened is not enough: it may have been another load's (a restored state) while
    // this one still waits behind it.
    processor.consumeDeferredSfzActivationFlag();
    if ((ours == nullptr || engine.getInstrument() != ours) && ! processor.activatePendingSfzLoadDirectly())
    {
        const auto pending = engine.pendingSfzLoad.load();

        // The swap waits for the keys to be released.
        if (pending != nullptr && pending->instrument == ours)
            return false;
    }

    if (processor.getDeferredSwapSequence() != swapSequence)
        return false; // a swap ran while we looked

    if (ours == nullptr || engine.getInstrument() != ours)
    {
        result.success = false;
        result.failures.push_back ({ result.file, "another load replaced it before it played" });
        return true;
    }

    processor.applyInitialFxStateForLoadedDocument();
    result.regionCount = (int) ours->regions.size();
    return true;
}

void InstrumentFileOpener::startNext()
{
    if (waiting.empty())
    {
        stopTimer();
        return;
    }

    current = std::move (waiting.front());
    waiting.pop_front();

    if (loader.joinable())
        loader.join();

    preparing.store (true);
    loader = std::thread (
        [this, files = current->files, preset = current->soundFontPreset]
        {
            result = prepareFirstFile (processor, files, preset);
            preparing.store (false);
        });

    startTimer (pollIntervalMs);
}

void InstrumentFileOpener::timerCallback()
{
    if (! current.has_value() || preparing.load())
        return;

    if (finishActivation (processor, result))
        complete();
}

void InstrumentFileOpener::complete()
{
    auto finished = std::move (*current);
    current.reset();
    const auto done = std::move (result);
    result = {};

    // The completion runs before the next list starts loading, so it sees its own instrument playing
    // and nothing of the next; a list it opens itself queues behind those already waiting.
    if (finished.completion)
        finished.completion (done);
    reportOpen (done);

    if (! current.has_value())
        startNext();
}
} // namespace velmora::plugin
