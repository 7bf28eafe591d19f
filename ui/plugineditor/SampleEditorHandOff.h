#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::plugin
{
class VelmoraAudioProcessor;
}

namespace velmora::ui
{
/** Hands a copy of the instrument as it plays to the sample editor program the settings name
    (application settings section "SampleEditor", attribute "program": a program name looked up on
    the PATH, or an absolute path). The copy is an export with its samples, made on a pool thread into
    "KestrelleExchange/<name>/" of the product's folder in the user's cache folder: written into a
    hidden folder beside
    it, which then takes the place of an earlier copy of that name, so the program never sees a copy
    half written. The program is started with the copy's SFZ path as its one argument, directly, never
    through a shell, and keeps running when Velmora ends.

    A program that ends with a failing exit status within a few seconds of its start (it could not
    open the copy, it is no editor) is reported through a second completion that is not started.

    Created, used and destroyed on the message thread; the completion runs there, and never after
    destruction (which waits for a copy being written). */
class SampleEditorHandOff : private juce::Timer
{
public:
    static constexpr const char* settingsSection = "SampleEditor";
    static constexpr const char* programAttribute = "program";

    struct Result
    {
        bool started = false;
        juce::String message; // why not, for the editor's toast; empty when started
        juce::File sfzFile;   // the copy handed over
    };
    using Completion = std::function<void (const Result&)>;

    /** How long after its start a failing exit of the program is reported. */
    static constexpr int failureWatchMs = 5000;

    SampleEditorHandOff (plugin::VelmoraAudioProcessor& processor, Completion completion);
    ~SampleEditorHandOff() override;

    SampleEditorHandOff (const SampleEditorHandOff&) = delete;
    SampleEditorHandOff& operator= (const SampleEditorHandOff&) = delete;

    /** The program the settings name, trimmed; empty when none is set. */
    static juce::String getProgram();

    /** Whether the program the settings name is an executable file (by its path or on the PATH). */
    static bool isProgramAvailable();

    /** Stores the program in the settings; false when the file could not be written. */
    static bool setProgram (const juce::String& program);

    /** The folder the copies go to: "Brevont Audio/Velmora/KestrelleExchange" in the user's cache folder
        (~/.cache, or $XDG_CACHE_HOME). */
    static juce::File getExchangeFolder();

    /** Exports the instrument named instrumentName (a file name is made of it) and starts the program
        on it; the completion says how it went. Without a program set, or without an instrument, it
        completes at once with a message that names what is missing. instrumentKey names the instrument
        (its file's path; empty for the name alone): the cache holds one copy per instrument, so a copy
        of it made under another name before is removed once the new copy is in place. */
    void handOff (const juce::String& instrumentName, const juce::String& instrumentKey = {});

    /** The file beside the exchange folder that records which copy belongs to which instrument. */
    static juce::File getCopyIndexFile();

    /** Whether a copy is being written. */
    bool isPreparing() const noexcept { return preparing > 0; }

private:
    struct StartedProgram
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::String program;
        juce::File sfz;
        juce::uint32 startedAt = 0;
        bool watched = true;
    };

    void startProgram (const juce::String& program, const juce::File& sfz);
    void timerCallback() override;

    plugin::VelmoraAudioProcessor& processor;
    Completion completion;
    juce::ThreadPool pool{ 1 };
    int preparing = 0;
    std::vector<StartedProgram> programs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleEditorHandOff)
};
} // namespace velmora::ui
