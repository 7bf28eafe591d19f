#pragma once

#include "engine/instrument/PlaybackInstrument.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::plugin
{
class VelmoraAudioProcessor;

/** Opens instrument files in a processor, whatever road they come by (the standalone's command line, a
    file dropped on the window, the File menu): the first file of a list that loads becomes the
    instrument, through the processor's deferred load, so that it is swapped in between two fades while
    audio runs and activated at once while none does. SFZ files (and archive entries) play in the mode
    their header comment names (tone without one); other formats go through the engine's import.

    One per processor (VelmoraAudioProcessor::getInstrumentFileOpener). Lists are opened one after the
    other: the loading runs on a thread of its own, the rest on the message thread, where the
    completion is called once the new instrument plays. Created and destroyed on the message thread;
    destruction waits for a preparation still running. */
class InstrumentFileOpener : private juce::Timer
{
public:
    struct Failure
    {
        juce::File file;
        juce::String error; // one line
    };

    struct Result
    {
        bool success = false;
        juce::File file;               // the file that opened
        int regionCount = 0;           // regions of the instrument that now plays
        juce::StringArray warnings;    // the load's warnings, one a line
        std::vector<Failure> failures; // the files tried before it that did not open (all of them on failure)
        std::weak_ptr<const engine::PlaybackInstrument> instrument; // the load's, told from any other load's

        /** "Loaded piano.sfz: 88 regions, 2 warnings"; empty unless success. */
        juce::String describe() const;

        /** The summary and then each warning, one a line, on out; each failure ("Could not open
            name: error") on err, before them. With nothing given to open, "No instrument file was
            given." on err. */
        void print (std::ostream& out, std::ostream& err) const;
    };

    using Completion = std::function<void (const Result&)>;

    /** Hears how every open of the process ended, whichever road it took (this opener, or an editor's
        File menu, library, neighbour, drop or command line): the standalone program prints it (the
        summary line and the warnings). Empty in a plug-in. Message thread. */
    static std::function<void (const Result&)>& openReporter();
    /** Hands the result to the open reporter, when one is set and something was tried. */
    static void reportOpen (const Result& result);

    /** Whether any of the paths (a file drag) names a file of a kind the program opens. */
    static bool isAnyOpenable (const juce::StringArray& paths);
    /** The paths as files, in order. */
    static juce::Array<juce::File> filesOf (const juce::StringArray& paths);

    explicit InstrumentFileOpener (VelmoraAudioProcessor& processor);
    ~InstrumentFileOpener() override;

    /** Opens the first of files that loads and then calls completion (may be empty) with the result;
        a list given while another is opening waits for it. A SoundFont opens with the preset of that
        index. Message thread. */
    void openFiles (const juce::Array<juce::File>& files, Completion completion, int soundFontPreset = 0);

    /** Whether a list is being opened or waits. Message thread. */
    bool isOpening() const noexcept { return current.has_value() || ! waiting.empty(); }

    //==============================================================================================
    // The two steps, for callers that drive them themselves (the offline renderer, tests).

    /** Prepares the first of files that prepares as the processor's waiting load; a file that is not
        there, is of a kind the program does not open, or fails to load is a failure and the next one
        is tried. A SoundFont is prepared with the preset of that index. Loader thread; blocks. */
    static Result prepareFirstFile (VelmoraAudioProcessor& processor, const juce::Array<juce::File>& files,
                                    int soundFontPreset = 0);

    /** After a successful prepareFirstFile: true once the load plays, taken over from the audio
        thread's swap, or activated directly when no audio callback runs; the new instrument's effects
        are set to those it starts with and the region count is filled in. A load that left the waiting
        slot for another load's (a newer load, a restored state) ends the result as a failure. False while the
        swap waits for the audio thread (keys held) or is halfway; then it is called again later.
        Message thread. */
    static bool finishActivation (VelmoraAudioProcessor& processor, Result& result);

private:
    struct Request
    {
        juce::Array<juce::File> files;
        Completion completion;
        int soundFontPreset = 0;
    };

    void timerCallback() override;
    void startNext();
    void complete();

    VelmoraAudioProcessor& processor;
    std::deque<Request> waiting;
    std::optional<Request> current;
    Result result;                     // the loader thread's until preparing is false
    std::atomic<bool> preparing{ false };
    std::thread loader;
};
} // namespace velmora::plugin
