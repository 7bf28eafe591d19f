#include "sfz/document/SfzSamplePathRelocator.h"

#include "library/FileStamp.h"
#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SfzBuiltInSample.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::sfz
{
namespace
{
using TestHooks = SfzSamplePathRelocator::TestHooks;

struct DirectoryStamp
{
    juce::File directory;
    juce::int64 modificationTimeMs = 0; // 0 when the folder's status could not be read
};

// Immutable once published; readers use it through their own shared reference without locking.
struct SearchIndex
{
    std::unordered_map<std::string, juce::File> byFileName; // lower-cased name with extension
    std::unordered_map<std::string, juce::File> byBaseName; // lower-cased name without extension
    std::vector<DirectoryStamp> directoryStamps;            // the search folder first, then in scan order
};

struct FolderBuildState
{
    std::mutex mutex;
    std::condition_variable condition;
    bool building = false;                    // guarded by mutex
    std::shared_ptr<const SearchIndex> index; // guarded by mutex; null before the first successful scan
};

// cacheMutex guards folderStates only; a state's own mutex guards its fields. The two are never held
// together. States live until the program ends.
std::mutex cacheMutex;
std::unordered_map<std::string, std::shared_ptr<FolderBuildState>> folderStates;

std::mutex hooksMutex;
std::shared_ptr<const TestHooks> testHooks;

std::string lowerKey (const juce::String& text)
{
    return text.toLowerCase().toStdString();
}

std::string folderKey (const juce::File& folder)
{
    // Where names are case-sensitive, /S and /s are different folders: sharing one index between them
    // would point regions at files in the wrong folder.
    const auto path = folder.getFullPathName();
    return (juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase()).toStdString();
}

DirectoryStamp makeStamp (const juce::File& directory)
{
    // Milliseconds from the status record: a time in whole seconds would miss a file added within the
    // second of the scan.
    return { directory, library::statStamp (directory).modificationTimeMs };
}

bool isCurrent (const SearchIndex& index)
{
    return std::all_of (index.directoryStamps.begin(), index.directoryStamps.end(),
                        [] (const DirectoryStamp& stamp)
                        {
                            return stamp.directory.isDirectory() &&
                                   makeStamp (stamp.directory).modificationTimeMs == stamp.modificationTimeMs;
                        });
}

std::shared_ptr<const SearchIndex> buildIndex (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto index = std::make_shared<SearchIndex>();
    index->directoryStamps.push_back (makeStamp (folder));

    // Links are followed, but not into a folder the walk is already inside: a link back up the tree would
    // otherwise make the walk endless (two such links make it grow exponentially).
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto file = entry.getFile();
        if (entry.isDirectory())
        {
            index->directoryStamps.push_back (makeStamp (file));
            continue;
        }

        if (! file.existsAsFile() || ! isSupportedAudioSampleFile (file))
            continue;

        // try_emplace keeps the first file the walk met for a name.
        index->byFileName.try_emplace (lowerKey (file.getFileName()), file);
        index->byBaseName.try_emplace (lowerKey (file.getFileNameWithoutExtension()), file);
    }

    return index;
}

std::shared_ptr<FolderBuildState> findFolderState (const juce::File& folder)
{
    const std::lock_guard lock (cacheMutex);
    auto& state = folderStates[folderKey (folder)];
    if (state == nullptr)
        state = std::make_shared<FolderBuildState>();
    return state;
}

// Ends one thread's build of a folder's index: stores the result when the build finished and, on every
// way out (an exception from a huge tree included), clears `building` and wakes the waiters, so a failed
// scan never leaves other loads of that folder waiting for ever.
class BuildScope
{
public:
    explicit BuildScope (FolderBuildState& stateToEnd) : state (stateToEnd) {}

    BuildScope (const BuildScope&) = delete;
    BuildScope& operator= (const BuildScope&) = delete;

    ~BuildScope()
    {
        {
            const std::lock_guard lock (state.mutex);
            if (isFinished)
                state.index = std::move (result);
            state.building = false;
        }
        state.condition.notify_all();
    }

    void finish (std::shared_ptr<const SearchIndex> index)
    {
        result = std::move (index);
        isFinished = true;
    }

private:
    FolderBuildState& state;
    std::shared_ptr<const SearchIndex> result;
    bool isFinished = false;
};

std::shared_ptr<const SearchIndex> fetchIndex (const juce::File& folder, const TestHooks* hooks)
{
    const auto state = findFolderState (folder);

    {
        std::unique_lock lock (state->mutex);
        while (state->building)
        {
            if (hooks != nullptr && hooks->onWaitingForBuild)
                hooks->onWaitingForBuild (folder);
            state->condition.wait (lock);
        }

        if (state->index != nullptr && isCurrent (*state->index))
            return state->index;

        state->building = true;
    }

    BuildScope scope (*state);
    if (hooks != nullptr && hooks->onBuildStarted)
        hooks->onBuildStarted (folder);

    auto index = buildIndex (folder);
    scope.finish (index);
    return index;
}

// A candidate counts only as a plain file on disk: a sample folder may hold library archives, and their
// entries are not files a region can be pointed at by absolute path.
juce::File existingFileOnDisk (const juce::File& candidate)
{
    const auto variant = findExistingAudioFileVariant (candidate);
    return variant.existsAsFile() ? variant : juce::File();
}

// The search for the missing samples of one document. Keeps the folder index, fetched the first time a
// region needs it, until the relocation ends.
class MissingSampleSearch
{
public:
    MissingSampleSearch (const juce::File& folderToSearch, std::shared_ptr<const TestHooks> hooksToUse)
        : folder (folderToSearch), hooks (std::move (hooksToUse))
    {
    }

    juce::File find (const juce::String& sample, const juce::String& defaultPath)
    {
        const auto rel = trimLeadingPathSeparators (sample);
        const auto dp = trimLeadingPathSeparators (defaultPath).trimCharactersAtEnd ("/");
        const auto name = rel.fromLastOccurrenceOf ("/", false, false);

        // Direct candidates first, so that a folder laid out as the instrument expects needs no scan.
        if (rel.isNotEmpty())
            if (auto file = existingFileOnDisk (folder.getChildFile (rel)); file != juce::File())
                return file;

        if (rel.isNotEmpty() && dp.isNotEmpty())
            if (auto file = existingFileOnDisk (folder.getChildFile (dp).getChildFile (rel)); file != juce::File())
                return file;

        if (name.isEmpty())
            return {};

        if (auto file = existingFileOnDisk (folder.getChildFile (name)); file != juce::File())
            return file;

        if (index == nullptr)
            index = fetchIndex (folder, hooks.get());
        if (index == nullptr)
            return {};

        if (const auto hit = index->byFileName.find (lowerKey (name)); hit != index->byFileName.end())
            return hit->second;

        // The base name as File::getFileNameWithoutExtension cuts it, so lookups match the index keys.
        const auto lastDot = name.lastIndexOfChar ('.');
        const auto baseName = lastDot > 0 ? name.substring (0, lastDot) : name;
        if (const auto hit = index->byBaseName.find (lowerKey (baseName)); hit != index->byBaseName.end())
            return hit->second;

        return {};
    }

private:
    juce::File folder;
    std::shared_ptr<const TestHooks> hooks;
    std::shared_ptr<const SearchIndex> index;
};

std::shared_ptr<const TestHooks> currentTestHooks()
{
    const std::lock_guard lock (hooksMutex);
    return testHooks;
}
} // namespace

void SfzSamplePathRelocator::relocateMissingSamples (SfzDocument& document, const juce::File& searchFolder)
{
    if (document.blocks.empty() || searchFolder.getFullPathName().isEmpty() || ! searchFolder.isDirectory())
        return;

    MissingSampleSearch search (searchFolder, currentTestHooks());
    SampleFileCaseMatcher caseMatcher; // a sample named in another letter case is not missing
    juce::String defaultPath;          // set by control blocks only, in force until the next one sets it

    for (auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::control && block.hasOpcode ("default_path"))
        {
            defaultPath = block.getLastOpcodeValue ("default_path");
            continue;
        }

        if (block.type != SfzHeaderType::region || ! block.hasOpcode ("sample"))
            continue;

        // A built-in wave is generated: nothing is missing, and no file of its name should replace it.
        const auto sample = block.getLastOpcodeValue ("sample");
        if (builtInSampleOf (sample))
            continue;

        if (resolveSampleFile (document.sourceFile, defaultPath, sample, &caseMatcher).existsAsFile())
            continue;

        if (const auto found = search.find (sample, defaultPath); found != juce::File())
            block.setOpcode ("sample", found.getFullPathName());
    }
}

juce::File SfzSamplePathRelocator::searchStartFolder (const SfzDocument& document)
{
    const auto instrumentFolder = document.sourceFile.getParentDirectory();
    if (document.sourceFile == juce::File())
        return {};

    SampleFileCaseMatcher caseMatcher;
    juce::String defaultPath;
    for (const auto& block : document.blocks)
    {
        if (block.type == SfzHeaderType::control && block.hasOpcode ("default_path"))
        {
            defaultPath = block.getLastOpcodeValue ("default_path");
            continue;
        }
        if (block.type != SfzHeaderType::region || ! block.hasOpcode ("sample"))
            continue;
        const auto missing = resolveSampleFile (document.sourceFile, defaultPath, block.getLastOpcodeValue ("sample"),
                                                &caseMatcher);
        if (missing == juce::File() || missing.existsAsFile())
            continue;

        auto folder = missing.getParentDirectory();
        while (! folder.isDirectory() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();
        const auto isAboveInstrument = folder != instrumentFolder && instrumentFolder.isAChildOf (folder);
        return folder.isDirectory() && ! isAboveInstrument ? folder : instrumentFolder;
    }
    return {};
}

void SfzSamplePathRelocator::setTestHooks (TestHooks hooks)
{
    auto shared = (hooks.onBuildStarted || hooks.onWaitingForBuild)
                      ? std::make_shared<const TestHooks> (std::move (hooks))
                      : std::shared_ptr<const TestHooks>();
    const std::lock_guard lock (hooksMutex);
    testHooks = std::move (shared);
}
} // namespace velmora::sfz
