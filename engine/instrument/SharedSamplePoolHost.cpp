/*
 * Turns a manifest into published preload work and then into prepared programs. A throttled check
 * compares a signature of the manifest with the last one published; on a change the program files
 * are read without the lock, and the results go into the pool's shared fields in one locked step
 * that raises the generation number. Preparation then walks the snapshots one by one, storing each
 * finished load under a key and rewriting the status. The generation ties the two halves together:
 * work begun for an older one neither stores a load nor writes a status.
 */
#include "engine/instrument/PlaybackStateReading.h"
#include "engine/instrument/PreparedSfzLoad.h"
#include "engine/instrument/QuillonPreloadManifest.h"
#include "engine/instrument/QuillonProgramReader.h"
#include "engine/instrument/SampleStore.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "engine/instrument/SharedSamplePool.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "library/LibraryLocation.h"
#include "library/PlatformPaths.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "library/RegularFile.h"

#include <iostream>
#include <unordered_set>

// The host application's program preload: the pool's thread watches the host's manifest, reads the
// states of this plug-in out of the host's program files, prepares each as a load the engine takes at
// once, and writes a status file the host shows its progress from.

namespace velmora::engine
{
namespace
{
constexpr const char* statusFileName = "SFZPreloadStatus.json";

bool samePath (const juce::File& a, const juce::File& b)
{
    return library::platform_paths::samePath (a.getFullPathName(), b.getFullPathName());
}

/** A text two paths share exactly when they name the same file by the platform's rule. */
juce::String pathIdentity (const juce::File& file)
{
    // Asks the platform rule itself whether case matters, once per process. Where it does not,
    // "/Lib/Kick.wav" and "/lib/kick.WAV" both become "/lib/kick.wav", so a hash set sees one
    // file.
    static const bool ignoresCase = library::platform_paths::samePath ("A", "a");
    return ignoresCase ? file.getFullPathName().toLowerCase() : file.getFullPathName();
}

// A folder at the manifest's path counts as missing too. The signature and the reading both use
// this test, so they agree on what "missing" means.
bool isMissing (const juce::File& manifest)
{
    return manifest.getFullPathName().isEmpty() || ! manifest.existsAsFile();
}

juce::String manifestSignatureOf (const juce::File& manifest, const juce::File& libraryRoot)
{
    const auto state = isMissing (manifest) ? juce::String ("missing")
                                            : juce::String (manifest.getLastModificationTime().toMilliseconds()) + ":" +
                                                  juce::String (manifest.getSize());
    return state + ":" + libraryRoot.getFullPathName();
}

// Without a default label a compiler can warn when a new mode is not handled here; until then such
// a value reads as "off".
const char* summaryModeName (LibraryPreloadMode mode)
{
    switch (mode)
    {
        case LibraryPreloadMode::sampleStarts:
            return "sample starts";
        case LibraryPreloadMode::fullLibrary:
            return "full library";
        case LibraryPreloadMode::off:
            break;
    }

    return "off";
}

void writeDiagnostic (const juce::String& line)
{
    std::cerr << line << std::endl;
}

/** The manifest as the host wrote it; a missing one gives mode off and the default roots; nothing when
    it is no manifest. */
std::optional<QuillonPreloadManifest> readManifest (const juce::File& manifest)
{
    if (isMissing (manifest))
        return QuillonPreloadManifest::withDefaultRoots (manifest);

    juce::String text;
    library::RegularFile::readText (manifest, text);
    return QuillonPreloadManifest::parse (text, manifest);
}

/** The four roots stored paths resolve under; an empty library root or user library root is the
    configured one. */
QuillonSamplePathRewriter::Roots makeRoots (const juce::File& userResourceRoot, const juce::File& factoryResourceRoot,
                                            const juce::File& libraryRoot, const juce::File& userLibraryRoot)
{
    QuillonSamplePathRewriter::Roots roots;
    roots.userResourceRoot = userResourceRoot;
    roots.factoryResourceRoot = factoryResourceRoot;
    roots.libraryRoot = libraryRoot == juce::File() ? brevont::library_location::getRoot ({}) : libraryRoot;
    roots.userLibraryRoot =
        userLibraryRoot == juce::File() ? brevont::library_location::getUserRoot ({}) : userLibraryRoot;
    return roots;
}

/** Appends the existing sample files of the state's instrument that the result does not hold yet. */
void collectSamples (const PluginStateSerializer::Snapshot& state, juce::Array<juce::File>& result,
                     std::unordered_set<juce::String>& seen)
{
    const sfz::SfzParser parser;
    // Text carried in the state wins; the file on disk is parsed only when the state has none.
    const auto parsed = state.sfzDocumentText.isNotEmpty() ? parser.parseText (state.sfzDocumentText, state.sfzFile)
                                                           : parser.parseFile (state.sfzFile);

    // A state that does not parse or compile adds no samples, and the caller goes on with the next
    // one.
    if (parsed.error.isNotEmpty())
        return;

    const auto compiled = sfz::SfzCompiler().compile (parsed.document);

    if (compiled.errorMessage.isNotEmpty())
        return;

    // The set is asked first, so a file already listed costs no second disk check. A file that
    // does not exist is not remembered and is looked for again at each region that names it.
    for (const auto& region : compiled.regions)
        if (! seen.count (pathIdentity (region.sampleFile)) && library::LibraryFileAccess::exists (region.sampleFile))
        {
            seen.insert (pathIdentity (region.sampleFile));
            result.add (region.sampleFile);
        }
}
} // namespace

juce::int64 SharedSamplePool::currentWallClockMs() const
{
    return wallClock ? wallClock() : juce::Time::currentTimeMillis();
}

// One lock covers all four values, so a caller cannot get the session of one manifest with the
// files of another.
SharedSamplePool::HostPreloadPublication SharedSamplePool::getHostPreloadPublication()
{
    const std::scoped_lock guard (lock);
    return { quillonSession, hostPreload.preloadMode, programSnapshots, filesToPreload };
}

// The caller must hold the lock, since this reads the prepared programs. It counts snapshots and
// not map entries: with three snapshots, one carrying an error and two sharing a prepared key, the
// result is 2.
int SharedSamplePool::countPreparedProgramsLocked (const std::vector<QuillonProgramSnapshot>& snapshots) const
{
    int count = 0;

    for (const auto& snapshot : snapshots)
        if (snapshot.errorText.isEmpty() && preparedPrograms.count (makePreparedProgramKey (
                                                snapshot.documentText, snapshot.sfzFile, snapshot.playbackMode)) != 0)
            ++count;

    return count;
}

// Gives nothing when no manifest is configured or when it cannot be parsed; a configured manifest
// whose file is missing still gives the default roots. Roots read here are returned without being
// stored, which leaves publishing to refreshQuillonHostManifest.
std::optional<QuillonSamplePathRewriter::Roots> SharedSamplePool::getHostResourceRoots()
{
    juce::File manifest;
    {
        const std::scoped_lock guard (lock);

        if (quillonManifestFile == juce::File())
            return std::nullopt;

        if (hostResourceRoots.has_value())
            return hostResourceRoots;

        // The path is copied so that the disk is read after the lock is released.
        manifest = quillonManifestFile;
    }

    // Not read yet: a host restores its programs as soon as it makes the plug-in, before the pool's
    // thread came to the manifest. The reading will publish these same roots.
    const auto read = readManifest (manifest);

    if (! read.has_value())
        return std::nullopt;

    return makeRoots (read->userResourceRoot, read->factoryResourceRoot, {}, {});
}

// Runs in three stages: decide under the lock whether a check is due, read the files without it,
// then take it again to publish. Because the state can change between the stages, the manifest
// path is compared once more before anything is stored.
void SharedSamplePool::refreshQuillonHostManifest()
{
    juce::File manifest;
    SampleLoadingProfile profile;
    {
        const std::scoped_lock guard (lock);

        if (quillonManifestFile == juce::File())
            return;

        const auto now = currentWallClockMs();

        if (now - lastManifestCheckMs < manifestCheckIntervalMs)
            return;

        // Noted before the reading, so a manifest that fails to parse also waits out the full
        // interval before the next try.
        lastManifestCheckMs = now;
        manifest = quillonManifestFile;
        profile = quillonPreloadProfile;
    }

    const auto libraryRoot = brevont::library_location::getRoot ({});
    // Taken before the content is read. If the host rewrites the manifest in between, the stored
    // signature is the older one and the next check reads again.
    const auto signature = manifestSignatureOf (manifest, libraryRoot);
    {
        const std::scoped_lock guard (lock);

        if (signature == manifestSignature)
            return;
    }

    auto read = readManifest (manifest);

    // Not stored as read: a manifest that is no JSON or of another type is read again at every check.
    if (! read.has_value())
        return;

    const auto& parsed = *read;
    auto roots = makeRoots (parsed.userResourceRoot, parsed.factoryResourceRoot, libraryRoot, {});

    std::vector<QuillonProgramSnapshot> snapshots;
    juce::Array<juce::File> files;

    // With mode off no program file is opened, yet the publication below still happens: it
    // replaces the earlier lists with empty ones and drops the prepared programs.
    if (parsed.mode != LibraryPreloadMode::off)
        files = collectQuillonProgramSamples (parsed.programFiles, snapshots, roots.userResourceRoot,
                                              roots.factoryResourceRoot, roots.libraryRoot, roots.userLibraryRoot);

    writeDiagnostic ("QUILLON sample preload: manifest contains " + juce::String (parsed.programFiles.size()) +
                     " Program files; parsed " + juce::String ((int) snapshots.size()) + " SFZ states and " +
                     juce::String (files.size()) + " unique samples (" + summaryModeName (parsed.mode) + ")");

    // Built here, outside the lock, with the same key function that preparation and counting use;
    // snapshots with equal text, file and playback mode fall together into one key.
    std::set<juce::String> keys;

    for (const auto& snapshot : snapshots)
        keys.insert (makePreparedProgramKey (snapshot.documentText, snapshot.sfzFile, snapshot.playbackMode));

    // What the publication replaces is freed after the lock.
    std::map<juce::String, std::shared_ptr<const PreparedSfzLoad>> droppedPrograms;
    {
        const std::scoped_lock guard (lock);

        // A reconfiguration while the files were read makes this reading stale.
        if (! samePath (quillonManifestFile, manifest))
            return;

        // The signature is stored only together with the results, so a reading given up above is
        // not taken for a finished one.
        manifestSignature = signature;
        quillonSession = parsed.session;
        hostResourceRoots = std::move (roots);
        hostPreload.preloadMode = parsed.mode;
        // The explicit file list takes the place of folders set earlier.
        libraryFolder = juce::File();
        factoryLibraryFolder = juce::File();
        // After these swaps the local lists hold the previous publication, so code added below
        // must not treat them as the new one.
        filesToPreload.swapWith (files);
        programSnapshots.swap (snapshots);
        programSnapshotKeys.swap (keys);
        preloadProfile = profile;
        // Makes a preparation still running for the earlier manifest stop at its next check, and
        // keeps its status and loads out of this one.
        ++preloadGeneration;
        droppedPrograms.swap (preparedPrograms);
        clearPinsLocked();
    }

    // Posted once the lock is free, so a thread it wakes does not run straight into it.
    wakeSignal->post();
}

juce::Array<juce::File> SharedSamplePool::collectQuillonProgramSamples (const juce::Array<juce::File>& programFiles,
                                                                        std::vector<QuillonProgramSnapshot>& snapshots,
                                                                        const juce::File& userResourceRoot,
                                                                        const juce::File& factoryResourceRoot,
                                                                        const juce::File& libraryRoot,
                                                                        const juce::File& userLibraryRoot) const
{
    // Whatever the caller's list held is discarded; the new entries follow the order of the
    // program files and of the states within them.
    snapshots.clear();
    const auto roots = makeRoots (userResourceRoot, factoryResourceRoot, libraryRoot, userLibraryRoot);

    juce::Array<juce::File> samples;
    // Shared by all program files, so a sample used in two programs is listed once.
    std::unordered_set<juce::String> seen;

    for (const auto& programFile : programFiles)
    {
        juce::String text;
        library::RegularFile::readText (programFile, text);

        for (const auto& state : QuillonProgramReader::readStates (text, programFile, roots))
        {
            const auto& snapshot = state.snapshot;

            // A state with text is kept even when it carries an error, so it counts towards the
            // total and its error can be reported during preparation. A state without text gets no
            // snapshot, though its samples can still be collected below.
            if (snapshot.sfzDocumentText.isNotEmpty())
                snapshots.push_back (
                    { snapshot.sfzDocumentText, snapshot.sfzFile, snapshot.playbackMode, state.errorText });

            if (state.errorText.isEmpty())
                collectSamples (snapshot, samples, seen);
        }
    }

    return samples;
}

// Does nothing when no manifest is set, the generation has moved on, no user is left or the pool
// is released. The text is made under the lock, so session and mode belong to the generation just
// checked, while the slower file write happens after it.
void SharedSamplePool::publishQuillonPreloadStatus (std::uint64_t generation, int ready, int total, bool complete,
                                                    double progress)
{
    juce::File target;
    juce::String text;
    {
        const std::scoped_lock guard (lock);

        if (quillonManifestFile == juce::File() || generation != preloadGeneration || userCount.load() < 1 ||
            released.load (std::memory_order_relaxed))
            return;

        target = quillonManifestFile.getSiblingFile (statusFileName);
        text = QuillonPreloadManifest::formatStatus (quillonSession, hostPreload.preloadMode, ready, total, complete,
                                                     progress);
    }

    // A failed write leaves the previous status as it was; the host reads it again later.
    library::FileReplacement::replace (target, [&text] (juce::OutputStream& out)
                                       { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

// Stops early as soon as the generation is no longer current. The snapshots must be the caller's
// own copy and not the pool's list, because the refresh inside the loop can swap that list out.
void SharedSamplePool::prepareQuillonPrograms (std::uint64_t generation, LibraryPreloadMode mode,
                                               const std::vector<QuillonProgramSnapshot>& snapshots,
                                               const SampleLoadingProfile& profile)
{
    const auto total = (int) snapshots.size();

    // One store for every program of the generation: samples they share load once, through the pool.
    SampleStore store (*this);
    // Full library always loads whole samples. For any other mode a configured full load is
    // lowered to fast disk, and every other profile is used as it is.
    store.setLoadingProfile (mode == LibraryPreloadMode::fullLibrary ? profileForMode (SampleLoadingMode::fullLoad)
                             : profile.mode == SampleLoadingMode::fullLoad
                                 ? profileForMode (SampleLoadingMode::fastDisk)
                                 : profile);

    // Written before any work, so the host sees the total at once. Both calls in this method pass
    // complete as false, so even a status of 5 out of 5 does not declare the preload finished.
    publishQuillonPreloadStatus (generation, 0, total, false, -1.0);

    const sfz::SfzParser parser;
    const SamplerInstrumentBuilder builder;
    int ready = 0;

    for (const auto& snapshot : snapshots)
    {
        if (programPreparationObserver)
            programPreparationObserver (snapshot);

        // One run can be long, so the manifest is looked at between programs; a change raises the
        // generation, and the check below then ends this run.
        refreshQuillonHostManifest();

        if (! isPreloadCurrent (generation, mode))
            return;

        if (snapshot.errorText.isNotEmpty())
        {
            writeDiagnostic ("QUILLON Program preload failed: " + snapshot.errorText);
            continue;
        }

        auto parsed = parser.parseText (snapshot.documentText, snapshot.sfzFile);

        if (parsed.error.isNotEmpty())
            continue;

        const auto compiled = builder.build (parsed.document, snapshot.playbackMode, parsed.warnings, true);

        if (compiled.errorMessage.isNotEmpty())
            continue;

        auto loaded = store.loadInstrument (compiled, {}, nullptr, true);

        // Warnings count as failure here: an instrument that loaded with any is not kept, and the
        // snapshot does not raise the ready count.
        if (loaded.instrument == nullptr || loaded.error.isNotEmpty() || loaded.warnings.isNotEmpty())
        {
            writeDiagnostic ("QUILLON Program preload failed: " + snapshot.sfzFile.getFullPathName() + " " +
                             loaded.error + loaded.warnings);
            continue;
        }

        // The document is moved out here, so this has to stay after the build that reads it.
        std::shared_ptr<const PreparedSfzLoad> prepared =
            assemblePreparedLoad (std::move (parsed.document), loaded.instrument, snapshot.playbackMode, false);
        auto key = makePreparedProgramKey (snapshot.documentText, snapshot.sfzFile, snapshot.playbackMode);
        std::shared_ptr<const PreparedSfzLoad> replaced; // an engine's copy of the same program, freed after the lock
        {
            const std::scoped_lock guard (lock);

            // A newer manifest or the last user gone: the load in hand is dropped (after the lock).
            if (preloadGeneration != generation || released.load (std::memory_order_relaxed))
                return;

            // For a new key the map first makes an empty entry, so the pointer handed back is null
            // and there is nothing to free.
            replaced = std::exchange (preparedPrograms[std::move (key)], prepared);
        }

        ++ready;
        publishQuillonPreloadStatus (generation, ready, total, false, -1.0);
    }

    // Skipped snapshots show as the difference: five with one failing reports 4 / 5. A run that
    // was cut short returns earlier and does not reach this line.
    writeDiagnostic ("QUILLON Program preload: prepared " + juce::String (ready) + " / " + juce::String (total) +
                     " Programs");
}
} // namespace velmora::engine
