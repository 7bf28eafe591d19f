#include "engine/saving/SamplerSfzFileWriter.h"

#include "engine/samples/ImportedSampleData.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/RegularFile.h"
#include "library/SfzLibraryArchive.h"
#include "sfz/document/SfzBuiltInSample.h"
#include "sfz/document/SfzWriter.h"

#include <filesystem>
#include <map>

#include <unistd.h>

namespace velmora::engine
{
namespace
{
using library::LibraryFileAccess;

enum class SourceKind
{
    inMemory,
    existing,
    missing
};

// The path with links and "." / ".." resolved as far as it exists, for telling whether two names are
// one file; the platform's rule then compares them (exactly on Linux).
juce::String canonicalPath (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    return error ? file.getFullPathName() : juce::String (path.string());
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return library::platform_paths::samePath (canonicalPath (a), canonicalPath (b));
}

juce::File getSourceFile (const PlaybackRegion& playable)
{
    return playable.sampleData != nullptr ? playable.sampleData->getFile() : playable.region.sampleFile;
}

// Copies the stream's remaining bytes into a temporary file beside the target, which replaces the target
// only when every byte arrived; an existing target is never removed first.
juce::Result copyStreamOver (juce::InputStream& input, juce::int64 expectedBytes, const juce::File& target)
{
    // Unsynced: a sync per file made an export of many samples many times slower than copying them.
    return library::FileReplacement::replace (
        target,
        [&input, expectedBytes] (juce::OutputStream& output)
        {
            const auto written = output.writeFromInputStream (input, -1);
            return expectedBytes < 0 || written == expectedBytes;
        },
        library::FileReplacement::Temporary::hidden, library::FileReplacement::Writing::unsynced);
}

juce::Result copyArchiveEntry (const juce::File& source, const juce::File& target)
{
    if (LibraryFileAccess::isReadOnlyDestination (target) || ! target.getParentDirectory().createDirectory())
        return juce::Result::fail (target.getParentDirectory().getFullPathName() + " cannot be written");

    auto stream = LibraryFileAccess::openStream (source);
    if (stream == nullptr || stream->getTotalLength() < 0)
        return juce::Result::fail (source.getFullPathName() + " cannot be read");

    return copyStreamOver (*stream, stream->getTotalLength(), target);
}

juce::Result copyPlainFile (const juce::File& source, const juce::File& target)
{
    if (LibraryFileAccess::isReadOnlyDestination (target))
        return juce::Result::fail (target.getParentDirectory().getFullPathName() + " cannot be written");
    if (isSameFile (source, target))
        return juce::Result::ok();

    const auto input = library::RegularFile::openStream (source);
    if (input == nullptr)
        return juce::Result::fail (source.getFullPathName() + " cannot be read");

    return copyStreamOver (*input, input->getTotalLength(), target);
}

bool isArchivePath (const juce::File& file)
{
    juce::File archive;
    juce::String entry;
    return library::SfzLibraryArchive::splitEntryPath (file, archive, entry);
}

/** One export's bookkeeping: which source went to which file, and which names the folder holds. */
class SampleFolderExport
{
public:
    /** Samples go into folderToFill; the SFZ names them under folderName, the folder finalFolder that
        folderToFill becomes. */
    SampleFolderExport (juce::File folderToFill, juce::File finalFolder, juce::String folderName)
        : folder (std::move (folderToFill)), existingFolder (std::move (finalFolder)), relativeFolder (std::move (folderName))
    {
    }

    // Sources that already lie in the folder keep their names, and no other sample may take those.
    void reserveSourcesInFolder (sfz::SfzDocument& output, const std::vector<int>& regionIndexList,
                                 const PlaybackInstrument& instrument)
    {
        SfzSaveDocumentBuilder::forEachMappedRegionBlock (
            output, regionIndexList, instrument,
            [this] (sfz::SfzBlock&, const PlaybackRegion& playable)
            {
                if (dynamic_cast<const ImportedSampleData*> (playable.sampleData.get()) != nullptr)
                    return;

                const auto source = getSourceFile (playable);
                if (source.getFileExtension().equalsIgnoreCase (".ksf") || ! source.existsAsFile() ||
                    ! isSameFile (source.getParentDirectory(), existingFolder))
                    return;

                if (! usedNames.contains (source.getFileName(), true))
                    usedNames.add (source.getFileName());
                reservedNames.try_emplace (source.getFullPathName(), source.getFileName());
            });
    }

    bool exportRegion (sfz::SfzBlock& block, const PlaybackRegion& playable, int regionIndex, juce::String& error)
    {
        // A built-in wave is generated where it plays: the file keeps its name and nothing is copied.
        if (sfz::builtInSampleOf (playable.region.samplePath))
            return true;

        const auto source = getSourceFile (playable);
        const auto& data = playable.sampleData;
        const auto isInMemory = dynamic_cast<const ImportedSampleData*> (data.get()) != nullptr;

        auto kind = SourceKind::missing;
        if (isInMemory)
            kind = SourceKind::inMemory;
        else if (source != juce::File() && LibraryFileAccess::exists (source))
            kind = SourceKind::existing;
        else if (source != juce::File() && LibraryFileAccess::isArchiveEntry (source))
            return fail (error, "The original factory monolith is unavailable. Reconnect it before saving a "
                                "personal SFZ.");

        if (kind == SourceKind::missing && data == nullptr)
            return true;

        const auto key = isInMemory ? "owned-pcm:" + juce::String::toHexString ((juce::pointer_sized_int) data.get())
                                    : source.getFullPathName();
        if (const auto found = exported.find (key); found != exported.end())
        {
            block.setOpcode ("sample", found->second);
            return true;
        }

        const auto isKsf = source.getFileExtension().equalsIgnoreCase (".ksf");
        const auto rendered = kind != SourceKind::existing || isKsf;
        auto extension = rendered ? juce::String (".wav") : source.getFileExtension();
        if (extension.isEmpty())
            extension = ".wav";

        const auto reserved = reservedNames.find (key);
        const auto name = reserved != reservedNames.end()
                              ? reserved->second
                              : chooseName (SamplerSfzFileWriter::makeSampleBaseName (source, regionIndex), extension);
        const auto target = folder.getChildFile (name);

        bool written = false;
        if (rendered)
        {
            if (data == nullptr)
                return fail (error, {});
            written = SfzSaveDocumentBuilder::writeSampleDataToWav (*data, target, &error);
        }
        else
        {
            const auto copied = isArchivePath (source) ? copyArchiveEntry (source, target) : copyPlainFile (source, target);
            written = copied.wasOk();
            if (! written)
                return fail (error, "Could not copy the samples: " + copied.getErrorMessage() + ".");
        }

        if (! written)
            return fail (error, {});

        if (! usedNames.contains (name, true))
            usedNames.add (name);
        const auto relative = relativeFolder + "/" + name;
        exported[key] = relative;
        block.setOpcode ("sample", relative);
        return true;
    }

private:
    static bool fail (juce::String& error, const juce::String& message)
    {
        if (error.isEmpty())
            error = message.isNotEmpty() ? message : juce::String ("Could not copy sample files.");
        return false;
    }

    juce::String chooseName (const juce::String& base, const juce::String& extension) const
    {
        auto name = base + extension;
        for (int n = 2; usedNames.contains (name, true); ++n)
            name = base + " " + juce::String (n) + extension;
        return name;
    }

    juce::File folder, existingFolder;
    juce::String relativeFolder;
    std::map<juce::String, juce::String> exported;      // source key -> path relative to the SFZ file
    std::map<juce::String, juce::String> reservedNames; // source in the existing folder -> its name there
    juce::StringArray usedNames;
};
/** Why the SFZ cannot be written at the path, or empty: checked before any sample is copied. */
juce::String whyNotWritable (const juce::File& target, const juce::File& samplesFolder)
{
    if (const auto checked = library::FileReplacement::checkTarget (target); checked.failed())
        return "Could not export: " + checked.getErrorMessage() + ".";

    if (samplesFolder != juce::File() && samplesFolder.exists() && ! samplesFolder.isDirectory())
        return "Could not export: " + samplesFolder.getFullPathName() + " is not a folder for the samples.";

    return {};
}

/** The document with every sample path under the folder name moved under another folder name. */
sfz::SfzDocument withSamplesIn (const sfz::SfzDocument& document, const std::vector<int>& regionIndexList,
                                const PlaybackInstrument& instrument, const juce::String& folderName,
                                const juce::String& otherName)
{
    auto copy = document;
    SfzSaveDocumentBuilder::forEachMappedRegionBlock (
        copy, regionIndexList, instrument,
        [&] (sfz::SfzBlock& block, const PlaybackRegion&)
        {
            const auto sample = block.getLastOpcodeValue ("sample");
            if (sample.startsWith (folderName + "/"))
                block.setOpcode ("sample", otherName + sample.substring (folderName.length()));
        });
    return copy;
}

/** A folder beside the folder, hidden, that does not exist yet: ".<name>-<what>-<random>". */
juce::File hiddenSibling (const juce::File& folder, const char* what)
{
    return folder.getParentDirectory().getNonexistentChildFile (
        "." + folder.getFileName() + "-" + what + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
        "", false);
}

/** A new folder holding the files of source, each linked where the file system allows, else copied. */
bool linkedCopy (const juce::File& source, const juce::File& copy)
{
    if (! copy.createDirectory())
        return false;

    for (const auto& file : source.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto into = copy.getChildFile (file.getFileName());
        if (::link (file.getFullPathName().toRawUTF8(), into.getFullPathName().toRawUTF8()) != 0 &&
            ! file.copyFileTo (into))
            return false;
    }

    return true;
}
} // namespace

juce::String SamplerSfzFileWriter::makeSampleBaseName (const juce::File& source, int regionIndex)
{
    // A file name cannot hold a separator on this platform, but a name given to in-memory audio can.
    auto base = source.getFileNameWithoutExtension().removeCharacters ("/\\").trimStart();
    while (base.startsWithChar ('.'))
        base = base.substring (1).trimStart();

    return base.isNotEmpty() ? base : "Sample " + juce::String (regionIndex + 1);
}

bool SamplerSfzFileWriter::exportFile (const juce::File& destination, sfz::SfzDocument& document,
                                       const PlaybackInstrument* instrument, const GroupPlaybackState* state,
                                       const fx::FxState& fx, const SfzSaveFeaturePolicy& policy,
                                       sfz::SfzDocumentEditor& editor, juce::String* error,
                                       const fx::GroupFxStateMap* groupFx) const
{
    juce::String message;
    const auto finish = [&] (bool success)
    {
        if (error != nullptr)
            *error = message;
        return success;
    };

    sfz::SfzDocument output;
    juce::String header;
    std::vector<int> regionIndexList;
    SfzSaveDocumentBuilder::buildDocument (editor, document, instrument, state, fx, output, header, regionIndexList,
                                           policy, groupFx);

    const auto target = sfzTargetFor (destination);
    if (LibraryFileAccess::isReadOnlyDestination (target))
    {
        message = readOnlyDestinationError;
        return finish (false);
    }

    const auto folderName = target.getFileNameWithoutExtension() + " Samples";
    const auto folder = instrument != nullptr ? target.getParentDirectory().getChildFile (folderName) : juce::File();

    // A folder the export makes for itself goes again when the export fails.
    const auto parent = target.getParentDirectory();
    const auto isParentNew = ! parent.exists();
    if (isParentNew && ! parent.createDirectory())
    {
        message = "Could not export: the folder " + parent.getFullPathName() + " could not be made.";
        return finish (false);
    }

    const auto fail = [&]
    {
        if (isParentNew)
            parent.deleteRecursively();
        return finish (false);
    };

    if ((message = whyNotWritable (target, folder)).isNotEmpty())
        return fail();

    // What an earlier save or export here that was killed left.
    library::FileReplacement::removeKilledTemporaries (parent);
    if (folder != juce::File())
        library::FileReplacement::removeKilledTemporaries (folder);

    // The samples are written into a new hidden folder, which takes the samples folder's place only once
    // every one of them is there; an earlier export stays whole until its SFZ is replaced.
    juce::File staging;
    if (instrument != nullptr)
    {
        staging = hiddenSibling (folder, "new");
        if (! staging.createDirectory())
        {
            message = "Could not create samples folder " + folder.getFullPathName() + ".";
            return fail();
        }

        SampleFolderExport samples (staging, folder, folderName);
        samples.reserveSourcesInFolder (output, regionIndexList, *instrument);

        bool failed = false;
        SfzSaveDocumentBuilder::forEachMappedRegionBlock (
            output, regionIndexList, *instrument,
            [&] (sfz::SfzBlock& block, const PlaybackRegion& playable)
            {
                const auto regionIndex = static_cast<int> (&playable - instrument->regions.data());
                failed = failed || ! samples.exportRegion (block, playable, regionIndex, message);
            });
        if (failed)
        {
            staging.deleteRecursively();
            return fail();
        }

        SfzSaveDocumentBuilder::clampLoopEndsToInclusiveSampleRange (output, *instrument, regionIndexList);
    }

    SfzSaveDocumentBuilder::writeInstrumentGlobalLabel (output, target);
    SfzSaveDocumentBuilder::removeControlDefaultPath (output);

    const auto writeSfz = [&] (const sfz::SfzDocument& document)
    { return sfz::SfzWriter().writeToFile (document, target, header, &message); };

    if (instrument == nullptr)
    {
        if (! writeSfz (output))
            return fail();
    }
    else if (! folder.exists())
    {
        if (! staging.moveFileTo (folder))
        {
            staging.deleteRecursively();
            message = "Could not create samples folder " + folder.getFullPathName() + ".";
            return fail();
        }

        if (! writeSfz (output))
        {
            folder.deleteRecursively();
            return fail();
        }
    }
    else
    {
        // Replacing an earlier export, each step leaves an SFZ whose samples are all there: first the
        // new SFZ playing from the new folder (the commit), then the old folder set aside, the new one
        // linked in under the samples folder's name, and the SFZ rewritten to play from it.
        if (! writeSfz (withSamplesIn (output, regionIndexList, *instrument, folderName, staging.getFileName())))
        {
            staging.deleteRecursively();
            return fail();
        }

        const auto old = hiddenSibling (folder, "old");
        const auto linked = hiddenSibling (folder, "link");
        if (! folder.moveFileTo (old) || ! linkedCopy (staging, linked) || ! linked.moveFileTo (folder) ||
            ! writeSfz (output))
        {
            linked.deleteRecursively();
            if (! folder.exists())
                old.moveFileTo (folder);
            else
                old.deleteRecursively();
            if (message.isEmpty())
                message = "Could not put the samples folder " + folder.getFullPathName() +
                          " in place; the export plays from " + staging.getFullPathName() + ".";
            return fail();
        }

        staging.deleteRecursively();
        old.deleteRecursively();
    }

    output.sourceFile = target;
    document = std::move (output);
    message = {};
    return finish (true);
}
} // namespace velmora::engine
