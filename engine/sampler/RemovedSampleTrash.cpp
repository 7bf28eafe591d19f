#include "engine/sampler/RemovedSampleTrash.h"

#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "library/DesktopTrash.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "sfz/document/SfzBuiltInSample.h"

namespace velmora::engine
{
namespace
{
bool sameFile (const juce::String& a, const juce::String& b)
{
    return a.isNotEmpty() && library::platform_paths::samePath (a, b);
}

bool stillUsed (const juce::String& path, const PlaybackInstrument* remaining)
{
    if (remaining == nullptr)
        return false;

    for (const auto& row : remaining->structure.regions)
        if (sameFile (row.samplePath, path))
            return true;

    for (const auto& playable : remaining->regions)
    {
        if (sameFile (playable.region.sampleFile.getFullPathName(), path))
            return true;
        if (playable.sampleData != nullptr && sameFile (playable.sampleData->getFile().getFullPathName(), path))
            return true;
    }
    return false;
}
} // namespace

RemovedSampleTrash::Plan RemovedSampleTrash::plan (const InstrumentStructure& before,
                                                   const std::vector<RegionEditState>& removedRows,
                                                   const PlaybackInstrument* remaining)
{
    Plan result;
    juce::StringArray seen;
    for (const auto& row : removedRows)
    {
        // A built-in wave is generated: it has no file to move to the Trash.
        const auto path = row.samplePath;
        if (path.isEmpty() || sfz::builtInSampleOf (path) || seen.contains (path))
            continue;
        seen.add (path);

        const auto* current = SfzSaveDocumentBuilder::findEditRow (before, row.regionIndex);
        if (current == nullptr || ! sameFile (current->samplePath, path))
        {
            result.kept.add (path + ": the region list changed since it was shown");
            continue;
        }

        const juce::File file (path);
        if (library::LibraryFileAccess::isArchiveEntry (file) || library::LibraryFileAccess::isReadOnlyDestination (file))
        {
            result.kept.add (path + ": samples of a library archive are never deleted");
            continue;
        }
        if (stillUsed (path, remaining))
        {
            result.kept.add (path + ": another region still plays it");
            continue;
        }
        if (! file.existsAsFile())
        {
            result.kept.add (path + ": not found");
            continue;
        }
        result.toTrash.add (file);
    }
    return result;
}

RemovedSampleTrash::Outcome RemovedSampleTrash::removeRegionsWithSamples (SamplerEngine& engine,
                                                                          const InstrumentStructure& structure,
                                                                          const std::vector<RegionEditState>& removedRows,
                                                                          const MoveToTrash& moveToTrash)
{
    Outcome outcome;
    engine.takeOverActivatedSfzLoad(); // the rows are checked against what plays
    const auto before = engine.getInstrument();
    if (before == nullptr)
    {
        outcome.error = "Could not remove the selected regions.";
        return outcome;
    }

    std::vector<int> indices;
    for (const auto& row : removedRows)
        indices.push_back (row.regionIndex);

    if (! engine.removeRegions (structure, indices, true, &outcome.error))
    {
        if (outcome.error.isEmpty())
            outcome.error = "Could not remove the selected regions.";
        return outcome;
    }
    outcome.removed = true;

    const auto after = engine.getInstrument();
    auto decided = plan (before->structure, removedRows, after.get());
    outcome.kept = std::move (decided.kept);
    for (const auto& file : decided.toTrash)
    {
        const auto moved = moveToTrash ? moveToTrash (file) : library::DesktopTrash::moveToTrash (file);
        if (moved.wasOk())
            outcome.trashed.add (file);
        else
            outcome.failures.add (moved.getErrorMessage());
    }
    return outcome;
}
} // namespace velmora::engine
