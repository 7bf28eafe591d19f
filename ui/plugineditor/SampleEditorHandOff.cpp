#include "ui/plugineditor/SampleEditorHandOff.h"

#include "plugin/processor/VelmoraAudioProcessor.h"
#include "library/PlatformPaths.h"
#include "library/SafeXml.h"
#include "settings/store/AppSettingsStore.h"
#include "settings/store/SettingsPaths.h"

#include <unistd.h>

namespace velmora::ui
{
namespace
{
juce::String folderNameFor (const juce::String& instrumentName)
{
    auto name = juce::File::createLegalFileName (instrumentName.trim());
    while (name.startsWithChar ('.'))
        name = name.substring (1);
    name = name.trim();
    return name.isNotEmpty() ? name : juce::String ("Instrument");
}

bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

// The program file: an absolute path as it is, a bare name found on the PATH; empty when there is none.
// Looked up here rather than left to the exec of the started process, whose failure the parent never
// learns of.
juce::File resolveProgram (const juce::String& program)
{
    if (juce::File::isAbsolutePath (program))
        return isExecutableFile (juce::File (program)) ? juce::File (program) : juce::File();
    if (program.containsChar ('/'))
        return {};

    for (const auto& folder : juce::StringArray::fromTokens (
             juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder))
            if (const auto candidate = juce::File (folder).getChildFile (program); isExecutableFile (candidate))
                return candidate;
    return {};
}

// The exported copy replaces an earlier one of the same name only once it is complete.
juce::Result moveIntoPlace (const juce::File& staging, const juce::File& target)
{
    juce::File previous;
    if (target.exists())
    {
        previous = target.getSiblingFile ("." + target.getFileName() + ".old").getNonexistentSibling (false);
        if (! target.moveFileTo (previous))
            return juce::Result::fail ("the earlier copy in " + target.getFullPathName() + " cannot be replaced");
    }

    if (! staging.moveFileTo (target))
    {
        if (previous != juce::File())
            previous.moveFileTo (target);
        return juce::Result::fail ("the copy cannot be moved to " + target.getFullPathName());
    }

    if (previous != juce::File())
        previous.deleteRecursively();
    return juce::Result::ok();
}
} // namespace

SampleEditorHandOff::SampleEditorHandOff (plugin::VelmoraAudioProcessor& owner, Completion onCompletion)
    : processor (owner), completion (std::move (onCompletion))
{
}

SampleEditorHandOff::~SampleEditorHandOff()
{
    stopTimer();
    pool.removeAllJobs (false, -1);
}

juce::String SampleEditorHandOff::getProgram()
{
    const auto section = app_settings_store::loadSection (settingsSection);
    return section != nullptr ? section->getStringAttribute (programAttribute).trim() : juce::String();
}

bool SampleEditorHandOff::isProgramAvailable()
{
    return resolveProgram (getProgram()) != juce::File();
}

bool SampleEditorHandOff::setProgram (const juce::String& program)
{
    auto section = app_settings_store::loadSection (settingsSection);
    if (section == nullptr)
        section = std::make_unique<juce::XmlElement> (settingsSection);
    section->setAttribute (programAttribute, program.trim());
    return app_settings_store::saveSection (*section);
}

juce::File SampleEditorHandOff::getExchangeFolder()
{
    // Not the product folder's "Temp": by default the product folder is also the factory library's root,
    // into which nothing is exported and whose files the library browser lists.
    return library::platform_paths::userCacheFolder().getChildFile ("Brevont Audio/Velmora/KestrelleExchange");
}

juce::File SampleEditorHandOff::getCopyIndexFile()
{
    return getExchangeFolder().getSiblingFile ("KestrelleExchange.xml");
}

namespace
{
// Records that the instrument's copy is now the folder; returns the folder its copy had before under
// another name, which no other instrument's copy uses (or an invalid File). On the pool thread.
juce::File recordCopy (const juce::File& exchange, const juce::String& key, const juce::String& folderName)
{
    const auto indexFile = SampleEditorHandOff::getCopyIndexFile();
    std::unique_ptr<juce::XmlElement> index;
    if (juce::String text; library::SafeXml::readFileText (indexFile, text, 1024 * 1024))
        index = library::SafeXml::parse (text);
    if (index == nullptr || ! index->hasTagName ("Copies"))
        index = std::make_unique<juce::XmlElement> ("Copies");

    juce::String earlier;
    auto* entry = index->getChildByAttribute ("instrument", key);
    if (entry == nullptr)
    {
        entry = index->createNewChildElement ("Copy");
        entry->setAttribute ("instrument", key);
    }
    else
        earlier = entry->getStringAttribute ("folder");
    entry->setAttribute ("folder", folderName);
    index->writeTo (indexFile);

    if (earlier.isEmpty() || earlier == folderName || earlier != juce::File::createLegalFileName (earlier))
        return {};
    for (const auto* other : index->getChildIterator())
        if (other != entry && other->getStringAttribute ("folder") == earlier)
            return {};
    const auto folder = exchange.getChildFile (earlier);
    return folder.isAChildOf (exchange) ? folder : juce::File();
}
} // namespace

void SampleEditorHandOff::handOff (const juce::String& instrumentName, const juce::String& instrumentKey)
{
    const auto finishNow = [this] (const juce::String& message)
    {
        if (completion)
            completion ({ false, message, {} });
    };

    const auto program = getProgram();
    if (program.isEmpty())
        return finishNow ("No sample editor is set. Name its program in the \"" + juce::String (programAttribute)
                          + "\" setting of the \"" + settingsSection + "\" section of "
                          + settings_paths::getApplicationSettingsFile().getFullPathName() + ".");

    const auto programFile = resolveProgram (program);
    if (programFile == juce::File())
        return finishNow ("The sample editor program \"" + program + "\" was not found: name an executable file by "
                          "its absolute path or a program on the PATH.");

    auto& engine = processor.getEngine();
    if (engine.getInstrument() == nullptr)
        return finishNow ("Load an instrument before handing it to the sample editor.");

    const auto name = folderNameFor (instrumentName);
    const auto exchange = getExchangeFolder();
    const auto target = exchange.getChildFile (name);
    const auto staging = exchange.getChildFile ("." + name + ".partial").getNonexistentSibling (false);
    auto task = engine.makeExportCopyTask (staging.getChildFile (name + ".sfz"), processor.getFxEngine().getState(),
                                           {}, processor.getFxEngine().getGroupStates());

    ++preparing;
    pool.addJob (
        [task = std::move (task), staging, target, name, exchange, key = instrumentKey.isNotEmpty() ? instrumentKey : name,
         program = programFile.getFullPathName(), owner = juce::WeakReference<SampleEditorHandOff> (this)]
        {
            auto result = staging.createDirectory() ? task()
                                                    : juce::Result::fail ("cannot create " + staging.getFullPathName());
            if (result.wasOk())
                result = moveIntoPlace (staging, target);
            if (result.failed())
                staging.deleteRecursively();
            else if (const auto replaced = recordCopy (exchange, key, name); replaced.isDirectory())
                replaced.deleteRecursively(); // the instrument's copy under its earlier name

            juce::MessageManager::callAsync (
                [owner, result, program, sfz = target.getChildFile (name + ".sfz")]
                {
                    auto* self = owner.get();
                    if (self == nullptr)
                        return;
                    --self->preparing;
                    if (result.failed())
                    {
                        if (self->completion)
                            self->completion ({ false,
                                                "Could not prepare a copy for the sample editor: "
                                                    + result.getErrorMessage(),
                                                {} });
                        return;
                    }
                    self->startProgram (program, sfz);
                });
        });
}

void SampleEditorHandOff::startProgram (const juce::String& program, const juce::File& sfz)
{
    // Programs that ended are let go (which reaps them).
    programs.erase (std::remove_if (programs.begin(), programs.end(),
                                    [] (const auto& started) { return ! started.process->isRunning(); }),
                    programs.end());

    auto child = std::make_unique<juce::ChildProcess>();
    Result result{ false, {}, sfz };
    if (child->start (juce::StringArray{ program, sfz.getFullPathName() }, 0))
    {
        result.started = true;
        programs.push_back ({ std::move (child), program, sfz, juce::Time::getMillisecondCounter(), true });
        if (! isTimerRunning())
            startTimer (100);
    }
    else
    {
        result.message = "Could not start the sample editor program \"" + program + "\".";
    }

    if (completion)
        completion (result);
}

void SampleEditorHandOff::timerCallback()
{
    // A program that ends soon after its start with a failing status did not take the copy: say so once.
    std::vector<Result> failures;
    bool watching = false;
    const auto now = juce::Time::getMillisecondCounter();
    for (auto& started : programs)
    {
        if (! started.watched)
            continue;
        if (started.process->isRunning())
        {
            started.watched = now - started.startedAt < (juce::uint32) failureWatchMs;
            watching |= started.watched;
            continue;
        }
        started.watched = false;
        if (const auto code = started.process->getExitCode(); code != 0)
            failures.push_back ({ false,
                                  "The sample editor program \"" + started.program + "\" ended with exit status "
                                      + juce::String (code) + " without opening " + started.sfz.getFileName()
                                      + ". Check that it is a sample editor and that it opens SFZ files.",
                                  started.sfz });
    }
    if (! watching)
        stopTimer();
    for (const auto& failure : failures)
        if (completion)
            completion (failure);
}
} // namespace velmora::ui
