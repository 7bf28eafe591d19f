/*
 * Builds an SFZ document from the groups and zones the Kontakt reader returns. A read error ends
 * the import at once; otherwise the zones are gathered by group index, and each group adds its
 * block followed by the regions whose sample files are found. A missing sample costs one warning
 * and its own region, while the rest of the import goes on. If no region was added at all, the
 * result carries an error.
 */
#include "importers/kontakt/KontaktSampleMapImporter.h"

#include "importers/common/SampleFileIndex.h"
#include "importers/common/SampleMapRegion.h"
#include "importers/kontakt/KontaktReader.h"
#include "library/PlatformPaths.h"

#include <unordered_map>
#include <vector>

namespace velmora::kontakt
{
namespace
{
using importers::SampleFileIndex;

// Tries the stored path first, then the bare name in the instrument's folder, then the index. A
// stored "..\Samples\C3.wav" is thus looked for as "../Samples/C3.wav" from the folder before its
// name alone is used.
juce::File findSample (const juce::String& stored, const juce::File& folder, SampleFileIndex& index)
{
    const auto path = stored.replaceCharacter ('\\', '/');
    const auto bareName = SampleFileIndex::bareFileName (path);

    // "~" and "/" paths are absolute; a volume prefix ("Disk:/") is not, so such zones are found by name.
    // A "~" naming no user is no path (juce::File would leave it relative to the working folder).
    if (path.startsWithChar ('~') || path.startsWithChar ('/'))
    {
        if (const auto absolute = library::platform_paths::fileOfFullPath (path); absolute.existsAsFile())
            return absolute;
    }
    else if (const auto relative = folder.getChildFile (path); relative.existsAsFile())
        return relative;

    if (const auto beside = library::platform_paths::childFile (folder, bareName);
        bareName.isNotEmpty() && beside.existsAsFile())
        return beside;

    if (const auto found = index.find (bareName); found.existsAsFile())
        return found;

    return {};
}

// The sample file and group index are not copied: the file is passed beside the region, and the
// group follows from where the region is added.
importers::SampleMapRegion regionOf (const Zone& zone)
{
    importers::SampleMapRegion region;
    region.lowKey = zone.lowKey;
    region.highKey = zone.highKey;
    region.lowVelocity = zone.lowVelocity;
    region.highVelocity = zone.highVelocity;
    region.rootKey = zone.rootKey;
    region.tuneCents = zone.tuneCents;
    region.volumeDb = zone.volumeDb;
    region.pan = zone.pan;
    region.startFrame = zone.sampleStartFrame;
    region.endFrame = zone.sampleEndFrame;
    region.isLoopEnabled = zone.isLoopEnabled;
    region.loopStartFrame = zone.loopStartFrame;
    region.loopEndFrame = zone.loopEndFrame;
    return region;
}
} // namespace

KontaktSampleMapImporter::Result KontaktSampleMapImporter::importFile (const juce::File& file) const
{
    Result result;
    auto read = KontaktReader().read (file);

    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        result.warnings = read.warnings;
        return result;
    }

    result.name = read.name;
    result.document.sourceFile = file;

    const auto folder = file.getParentDirectory();
    SampleFileIndex index (folder);
    bool anyRegion = false;

    // Zones by the group index they name, in zone order: a group takes its zones in one look-up
    // rather than a pass over every zone.
    std::unordered_map<int, std::vector<const Zone*>> zonesByGroup;
    // The map holds pointers into read.zones, so that list must not change while the groups are
    // being written.
    for (const auto& zone : read.zones)
        zonesByGroup[zone.groupIndex].push_back (&zone);

    for (const auto& group : read.groups)
    {
        // The group block has to come before its regions, since an SFZ region belongs to the group
        // header above it. A group without zones still gets its block.
        importers::addSampleMapGroup (result.document, group.name, group.volumeDb, group.pan, group.tuneCents);

        const auto zones = zonesByGroup.find (group.index);
        if (zones == zonesByGroup.end())
            continue;

        for (const auto* zone : zones->second)
        {
            const auto sampleFile = findSample (zone->file, folder, index);
            if (sampleFile == juce::File())
            {
                result.warnings << group.name << ": sample not found: " << zone->file << "\n";
                continue;
            }

            importers::addSampleMapRegion (result.document, sampleFile, regionOf (*zone));
            anyRegion = true;
        }
    }

    // The group blocks and warnings stay in the result beside this error.
    if (! anyRegion)
        result.error = "No Kontakt zone regions could be imported.";

    return result;
}
} // namespace velmora::kontakt
