#include "engine/saving/SamplerSfzFileWriter.h"

#include "engine/samples/ImportedSampleData.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "library/FileReplacement.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/RegularFile.h"
#include "library/SfzLibraryArchive.h"
#include "sfz/document/SfzWriter.h"

#include <filesystem>
#include <map>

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
bool copyStreamOver (juce::InputStream& input, juce::int64 expectedBytes, const juce::File& target)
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

bool copyArchiveEntry (const juce::File& source, const juce::File& target)
{
    if (LibraryFileAccess::isReadOnlyDestination (target) || ! target.getParentDirectory().createDirectory())
        return false;

    auto stream = LibraryFileAccess::openStream (source);
    if (stream == nullptr || stream->getTotalLength() < 0)
        return false;

    return copyStreamOver (*stream, stream->getTotalLength(), target);
}

bool copyPlainFile (const juce::File& source, const juce::File& target)
{
    if (LibraryFileAccess::isReadOnlyDestination (target))
        return false;
    if (isSameFile (source, target))
        return true;

    const auto input = library::RegularFile::openStream (source);
    if (input == nullptr)
        return false;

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
    SampleFolderExport (juce::File folderToFill, juce::String folderName)
        : folder (std::move (folderToFill)), relativeFolder (std::move (folderName))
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
                    ! isSameFile (source.getParentDirectory(), folder))
                    return;

                if (! usedNames.contains (source.getFileName(), true))
                    usedNames.add (source.getFileName());
                exported.try_emplace (source.getFullPathName(), relativeFolder + "/" + source.getFileName());
            });
    }

    bool exportRegion (sfz::SfzBlock& block, const PlaybackRegion& playable, int regionIndex, juce::String& error)
    {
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

        const auto name = chooseName (SamplerSfzFileWriter::makeSampleBaseName (source, regionIndex), extension);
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
            written = isArchivePath (source) ? copyArchiveEntry (source, target) : copyPlainFile (source, target);
        }

        if (! written)
            return fail (error, {});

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

    juce::File folder;
    juce::String relativeFolder;
    std::map<juce::String, juce::String> exported; // source key -> path relative to the SFZ file
    juce::StringArray usedNames;
};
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

    if (instrument != nullptr)
    {
        const auto folderName = target.getFileNameWithoutExtension() + " Samples";
        const auto folder = target.getParentDirectory().getChildFile (folderName);
        if (! folder.createDirectory())
        {
            message = "Could not create samples folder.";
            return finish (false);
        }

        SampleFolderExport samples (folder, folderName);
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
            return finish (false);

        SfzSaveDocumentBuilder::clampLoopEndsToInclusiveSampleRange (output, *instrument, regionIndexList);
    }

    SfzSaveDocumentBuilder::writeInstrumentGlobalLabel (output, target);
    SfzSaveDocumentBuilder::removeControlDefaultPath (output);

    if (! sfz::SfzWriter().writeToFile (output, target, header, &message))
        return finish (false);

    output.sourceFile = target;
    document = std::move (output);
    message = {};
    return finish (true);
}
} // namespace velmora::engine
