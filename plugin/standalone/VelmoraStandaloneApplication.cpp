// The standalone program: JUCE's plug-in window around one processor, with its Options button for the
// audio and MIDI settings and its properties file "Velmora.settings" in the user's configuration
// folder. The instrument files named on its command line are opened once the window is up; started
// without one, it brings back the session it was left with (the plug-in state kept in that file at
// quit). Compiled into the Standalone target only, where the plug-in wrapper's definitions exist.

// Before the plug-in client's headers, whose macros rename juce::Component.
#include "plugin/standalone/StandaloneAudioMidiSettings.h"
#include "plugin/standalone/StandaloneJackMidiInput.h"
#include "plugin/standalone/StandaloneWindowSizing.h"
#include "plugin/standalone/StandaloneX11EventWake.h"

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/processor/InstrumentFileOpenTarget.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/processor/StandaloneDeviceAccess.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace velmora::plugin
{
namespace
{
constexpr const char* usage =
    "Usage: Velmora [--help] [instrument file ...]\n"
    "Opens the first of the named instrument files that loads, as dropping it on the window does:\n"
    "  SFZ (.sfz, also an entry of a library archive: Library.sfzlib/folder/name.sfz), SoundFont 2 (.sf2,\n"
    "  its first preset), EXS24 (.exs), Korg multisample (.kmp), DecentSampler (.dspreset, .dslibrary),\n"
    "  Kontakt (.nki), Yamaha Montage and MODX (.x7u, .x8u).\n"
    "Prints \"Loaded <file>: <regions>, <warnings>\" and the load's warnings, or why a file did not open.\n"
    "  --help  prints this text and exits\n";

/** SIGTERM (a session ending, a service manager, a test) quits as the window's close button does: the
    handler only writes a byte into a pipe, whose reading end the message loop watches. */
class TerminationSignal
{
public:
    TerminationSignal()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }

        writeEnd.store (fds[1]);
        struct sigaction action = {};
        action.sa_handler = [] (int)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (writeEnd.load(), &byte, 1);
        };
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGTERM, &action, &previous);

        juce::LinuxEventLoop::registerFdCallback (fds[0],
                                                  [] (int fd)
                                                  {
                                                      char bytes[16];
                                                      while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                      {
                                                      }
                                                      if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                          app->systemRequestedQuit();
                                                  });
    }

    ~TerminationSignal()
    {
        if (fds[0] < 0)
            return;

        ::sigaction (SIGTERM, &previous, nullptr);
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        writeEnd.store (-1);
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static inline std::atomic<int> writeEnd{ -1 };
    int fds[2] = { -1, -1 };
    struct sigaction previous = {};
};

/** What the command line asks for: the usage text, or these files in this order. */
struct CommandLine
{
    bool help = false;
    juce::Array<juce::File> files;
};

CommandLine readCommandLine (const juce::StringArray& arguments)
{
    CommandLine result;
    const auto folder = juce::File::getCurrentWorkingDirectory();

    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            result.help = true;
        else if (argument.startsWith ("-"))
            std::cerr << "Velmora: unknown option " << argument << " (--help lists what the program takes)"
                      << std::endl;
        else if (argument.isNotEmpty())
            result.files.add (folder.getChildFile (argument));
    }

    return result;
}

/** The properties key under which JUCE's plug-in holder keeps the processor's state. */
constexpr const char* sessionStateKey = "filterState";

/** JUCE's plug-in window whose close button quits as the application does (the session saved on the
    way), rather than saving the state unconditionally itself, and whose Options menu opens the
    program's own Audio/MIDI Settings (the device selector with the MIDI inputs, JACK's among them). */
class VelmoraStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    /** The JACK MIDI input the settings switch and connect; null until the application made it. */
    StandaloneJackMidiInput* jackMidi = nullptr;

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    void showAudioMidiSettings()
    {
        auto* processor = getAudioProcessor();
        const auto channels = [processor] (bool isInput)
        {
            auto* bus = processor != nullptr ? processor->getBus (isInput, 0) : nullptr;
            return bus != nullptr ? bus->getDefaultLayout().size() : 0;
        };
        StandaloneAudioMidiSettings::show (getDeviceManager(), jackMidi, channels (true), channels (false),
                                           processor != nullptr && processor->producesMidi());
    }

private:
    // The toolkit's Options menu, with its first item opening the settings above.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Audio/MIDI Settings...");
        menu.addSeparator();
        menu.addItem (2, "Save current state...");
        menu.addItem (3, "Load a saved state...");
        menu.addSeparator();
        menu.addItem (4, "Reset to default state");
        menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuChosen, this));
    }

    static void menuChosen (int result, VelmoraStandaloneWindow* window)
    {
        if (window == nullptr || result == 0)
            return;
        if (result == 1)
            window->showAudioMidiSettings();
        else
            window->handleMenuResult (result);
    }
};

class VelmoraStandaloneApplication final : public juce::JUCEApplication
{
public:
    VelmoraStandaloneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto commandLine = readCommandLine (getCommandLineParameterArray());

        if (commandLine.help)
        {
            std::cout << usage << std::flush;
            quit();
            return;
        }

        termination = std::make_unique<TerminationSignal>();

        // Every open prints how it ended, whichever road opened it.
        InstrumentFileOpener::openReporter() = [] (const InstrumentFileOpener::Result& result)
        { result.print (std::cout, std::cerr); };

        // The editor keeps the device settings in the application's settings file; it reaches the
        // window's device manager through these two.
        auto& devices = StandaloneDeviceAccess::get();
        devices.createDeviceState = [this]() -> std::unique_ptr<juce::XmlElement>
        { return window != nullptr ? window->getDeviceManager().createStateXml() : nullptr; };
        devices.applyDeviceState = [this] (const juce::XmlElement& state)
        {
            if (window != nullptr)
                window->getDeviceManager().initialise (0, 2, &state, true);
        };

        // Looking for a JACK server that is not running is no news: the audio device list asks at
        // start-up, and the JACK library would print its failed connection. What it says once the
        // program works with a server goes to standard error.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});

        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        // The holder restores the saved session while it builds the processor. A file on the command
        // line opens instead: the session is kept out of its sight, and back in the settings until the
        // quit replaces it, so that a file that does not open loses nothing.
        auto* settings = properties.getUserSettings();
        const auto savedSession = settings->getValue (sessionStateKey);
        if (! commandLine.files.isEmpty())
            settings->removeValue (sessionStateKey);

        window = std::make_unique<VelmoraStandaloneWindow> (getApplicationName(), background, settings, false);

        if (! commandLine.files.isEmpty() && savedSession.isNotEmpty())
            settings->setValue (sessionStateKey, savedSession);

        // Without a device the program still runs: the window stays open, the Options button lets
        // the user pick one when it appears.
        if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
            std::cout << "Velmora: no audio output device could be opened; running without sound until one is "
                         "chosen under Options > Audio/MIDI Settings."
                      << std::endl;

        // The X events the toolkit has read for its windows are handled (a resize from outside among them).
        eventWake = std::make_unique<StandaloneX11EventWake> (*window);
        sizing = std::make_unique<StandaloneWindowSizing> (*window);
        jackMidi = std::make_unique<StandaloneJackMidiInput> (
            window->getDeviceManager(), window->pluginHolder->player.getMidiMessageCollector(), settings);
        window->jackMidi = jackMidi.get();
        jack_set_error_function ([] (const char* message) { std::cerr << "JACK: " << message << std::endl; });
        window->setTitleBarTextCentred (true);
        window->setVisible (true);
        sizing->apply();

        if (commandLine.files.isEmpty())
            reportRestoredSession();
        else
            juce::MessageManager::callAsync ([this, files = commandLine.files] { openFiles (files); });
    }

    void shutdown() override
    {
        termination = nullptr;
        sizing = nullptr;
        if (window != nullptr)
            window->jackMidi = nullptr;
        jackMidi = nullptr;
        eventWake = nullptr;
        window = nullptr;
        StandaloneDeviceAccess::get() = {};
        InstrumentFileOpener::openReporter() = {};
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        saveSession();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    VelmoraAudioProcessor* getProcessor() const
    {
        return window != nullptr ? dynamic_cast<VelmoraAudioProcessor*> (window->getAudioProcessor()) : nullptr;
    }

    /** Says which instrument the start brought back, as an open says what it loaded. */
    void reportRestoredSession()
    {
        auto* processor = getProcessor();
        if (processor == nullptr || ! processor->pluginStateRestored.load())
            return;
        if (const auto instrument = processor->getEngine().getInstrument())
            std::cout << "Restored the last session: " << instrument->sourceFile.getFileName() << std::endl;
    }

    /** Keeps the processor's state for the next start. With no instrument loaded (a session that did not
        come back, a file that did not open) the session saved before is left as it is. */
    void saveSession()
    {
        if (auto* processor = getProcessor(); processor != nullptr && processor->getEngine().getInstrument() != nullptr)
        {
            window->pluginHolder->savePluginState();
            properties.saveIfNeeded();
        }
    }

    void openFiles (const juce::Array<juce::File>& files)
    {
        auto* processor = getProcessor();
        if (processor == nullptr)
            return;

        // The editor opens them as its File menu does, its progress and messages in the window; the
        // open reporter prints how they ended.
        if (auto* editor = dynamic_cast<InstrumentFileOpenTarget*> (processor->getActiveEditor()))
            return editor->openInstrumentFiles (files, {});

        processor->getInstrumentFileOpener().openFiles (files, {});
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<VelmoraStandaloneWindow> window;
    std::unique_ptr<StandaloneWindowSizing> sizing;
    std::unique_ptr<StandaloneJackMidiInput> jackMidi;
    std::unique_ptr<StandaloneX11EventWake> eventWake; // after the window: let go of before it
    std::unique_ptr<TerminationSignal> termination;
};
} // namespace
} // namespace velmora::plugin

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new velmora::plugin::VelmoraStandaloneApplication();
}
