/*
 * Turns decoded preset bytes into groups and zones by parsing them into a chunk tree and then
 * picking fields out of the raw data of chosen chunks. The file list is settled first, because a
 * zone names its sample by an index into it and is dropped when that index finds no path. Each
 * program then adds its groups before its zones, whose group numbers are shifted by the groups
 * already collected. Failure to get a tree, a file list or a program ends the read with an error,
 * while a group or zone record that is too short is only skipped.
 */
#include "importers/kontakt/KontaktModernPresetReader.h"

#include "importers/kontakt/KontaktPresetChunks.h"

#include <cmath>

namespace velmora::kontakt
{
namespace
{
using preset_chunks::findChunks;
using preset_chunks::PresetChunk;
using preset_chunks::readPath;

constexpr std::uint16_t fileListId = 61;
constexpr std::uint16_t fileListV2Id = 75;
constexpr std::uint16_t programId = 40;
constexpr std::uint16_t groupArrayId = 51;
constexpr std::uint16_t zoneArrayId = 52;
constexpr std::uint16_t loopId = 57;
constexpr std::uint32_t maxPathsPerList = 100000;
constexpr std::uint16_t loopRecordMarker = 96;
constexpr std::size_t loopRecordStride = 28;
constexpr std::size_t loopRecordBytes = 27; // the last record of the data may lack its 28th byte

ByteCursor cursorOver (const juce::MemoryBlock& block)
{
    return { block.getData(), block.getSize() };
}

/** Reads a counted list of paths; kept ones are appended to the file list, which is capped. */
bool readPathList (ByteCursor& cursor, juce::StringArray* files)
{
    std::uint32_t count = 0;
    if (! cursor.u32 (count) || count > maxPathsPerList)
        return false;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        juce::String path;
        if (! readPath (cursor, path))
            return false;

        if (files != nullptr)
        {
            if ((std::size_t) files->size() >= KontaktModernPresetReader::maxFileListEntries)
                return false;
            files->add (path);
        }
    }

    return true;
}

bool readTwoLists (ByteCursor& cursor, juce::StringArray& files)
{
    // The first list is read only to get past it, since its paths have no fixed length; the second
    // one is kept.
    return readPathList (cursor, nullptr) && readPathList (cursor, &files);
}

bool readVersion3List (ByteCursor& cursor, juce::StringArray& files)
{
    std::uint32_t count = 0;
    if (! cursor.u32 (count) || count < 1 || count > maxPathsPerList || ! cursor.skip (8))
        return false;

    // count is one more than the number of paths read: a count of 4 reads three, a count of 1
    // none. Each path is followed by 28 skipped bytes.
    for (std::uint32_t i = 1; i < count; ++i)
    {
        juce::String path;
        if (! readPath (cursor, path) || ! cursor.skip (28) ||
            (std::size_t) files.size() >= KontaktModernPresetReader::maxFileListEntries)
            return false;
        files.add (path);
    }

    return cursor.remaining() >= 24;
}

/** True when the candidate read without a defect (paths read before a defect stay in the list). */
bool readFileListCandidate (const PresetChunk& chunk, juce::StringArray& files)
{
    auto cursor = cursorOver (chunk.data);

    if (chunk.id == fileListId)
        return readTwoLists (cursor, files);

    // The other kind of list starts with a 16-bit version that decides its layout; version 2 is
    // laid out like the kind handled above.
    std::uint16_t version = 0;
    if (! cursor.u16 (version) || (version != 2 && version != 3))
        return true; // a list of another version adds nothing

    return version == 2 ? readTwoLists (cursor, files) : readVersion3List (cursor, files);
}

double gainToDb (float gain)
{
    // A gain of 0.5 gives about -6.02 dB. Zero, negative and NaN gains all fail the comparison and
    // get -96 dB, as they have no usable logarithm.
    return gain > 0.0f ? 20.0 * (double) std::log10 (gain) : -96.0;
}

double panToPercent (float pan)
{
    // A pan of 0.25 gives 25 percent. NaN is handled apart because limiting works by comparisons,
    // which are false for NaN.
    const auto percent = (double) pan * 100.0;
    return std::isnan (percent) ? 0.0 : juce::jlimit (-100.0, 100.0, percent);
}

double ratioToCents (float ratio)
{
    // A ratio of 2 gives 1200 cents and 0.5 gives -1200; zero, negative or NaN means no detuning.
    return ratio > 0.0f ? 1200.0 * (double) std::log2 (ratio) : 0.0;
}

/** The program's name when its data holds the name and at least 8 more bytes. */
juce::String readProgramName (const PresetChunk& program)
{
    auto cursor = cursorOver (program.data);
    std::uint32_t length = 0;
    juce::String name;

    if (! cursor.u32 (length) || ! readUtf16Text (cursor, length, name) || cursor.remaining() < 8)
        return {};

    return name;
}

void readGroups (const PresetChunk& program, std::vector<Group>& groups)
{
    for (const auto& child : program.children)
    {
        if (child.id != groupArrayId)
            continue;

        for (const auto& element : child.children)
        {
            auto cursor = cursorOver (element.data);
            std::uint32_t length = 0;
            juce::String name;
            float volume = 0, pan = 0, tune = 0;

            // An element needs 4 bytes for the length, 2 for each unit of the name and 12 for the
            // three floats, so a five-unit name takes at least 26. The sum is done in 64 bits so
            // that a huge length cannot wrap.
            if (! cursor.u32 (length) || (std::uint64_t) element.data.getSize() < 16 + 2 * (std::uint64_t) length ||
                ! readUtf16Text (cursor, length, name) || ! cursor.f32 (volume) || ! cursor.f32 (pan) ||
                ! cursor.f32 (tune))
                continue;

            Group group;
            group.index = (int) groups.size();
            group.name = name.isNotEmpty() ? name : "Group " + juce::String (group.index + 1);
            group.volumeDb = gainToDb (volume);
            group.pan = panToPercent (pan);
            group.tuneCents = ratioToCents (tune);
            groups.push_back (std::move (group));
        }
    }
}

// The caller must have checked that the four bytes at offset lie inside data, as the results of
// skip and u32 are not looked at here. The same goes for u16At and f32At with their own sizes.
std::uint32_t u32At (const juce::MemoryBlock& data, std::size_t offset)
{
    ByteCursor cursor (data.getData(), data.getSize());
    std::uint32_t value = 0;
    cursor.skip (offset);
    cursor.u32 (value);
    return value;
}

std::uint16_t u16At (const juce::MemoryBlock& data, std::size_t offset)
{
    ByteCursor cursor (data.getData(), data.getSize());
    std::uint16_t value = 0;
    cursor.skip (offset);
    cursor.u16 (value);
    return value;
}

float f32At (const juce::MemoryBlock& data, std::size_t offset)
{
    ByteCursor cursor (data.getData(), data.getSize());
    float value = 0;
    cursor.skip (offset);
    cursor.f32 (value);
    return value;
}

void readLoop (const PresetChunk& element, Zone& zone)
{
    for (const auto& child : element.children)
    {
        if (child.id != loopId || child.data.getSize() < 2)
            continue;

        // Only the low eight mask bits count. Records are stored for set bits alone, so offset
        // moves just for those: mask 5 means two records, at offsets 2 and 30.
        const auto mask = u16At (child.data, 0);
        std::size_t offset = 2;

        for (int bit = 0; bit < 8; ++bit)
        {
            if ((mask & (1u << bit)) == 0)
                continue;

            // A short or wrongly marked record ends the search, but a loop found before it is
            // kept.
            if (offset + loopRecordBytes > child.data.getSize() || u16At (child.data, offset) != loopRecordMarker)
                return;

            const auto start = u32At (child.data, offset + 6);
            const auto length = u32At (child.data, offset + 10);
            const auto count = u32At (child.data, offset + 14);

            // The first record that qualifies becomes the zone's loop, and later ones are only
            // stepped over. start is limited because the zone stores it as an int.
            if (! zone.isLoopEnabled && length != 0 && count == 0 &&
                start <= (std::uint32_t) std::numeric_limits<int>::max())
            {
                if (const auto end = loopEndFrame (start, length))
                {
                    zone.isLoopEnabled = true;
                    zone.loopStartFrame = (int) start;
                    zone.loopEndFrame = *end;
                }
            }

            offset += loopRecordStride;
        }
    }
}

int clampedMidi (std::uint16_t value)
{
    // The value is unsigned, so only the upper end needs a limit: 200 becomes 127.
    return std::min<int> (value, 127);
}

void readZones (const PresetChunk& program, int groupBase, const juce::StringArray& files, std::vector<Zone>& zones)
{
    for (const auto& child : program.children)
    {
        if (child.id != zoneArrayId)
            continue;

        for (const auto& element : child.children)
        {
            const auto& data = element.data;
            // From version 154 on, the file index lies six bytes later. The last field read ends
            // at fileIndexOffset + 17, so a record needs 59 or 65 bytes; the check below is what
            // permits the unchecked reads after it.
            const std::size_t fileIndexOffset = element.version < 154 ? 42 : 48;

            if (data.getSize() < fileIndexOffset + 17)
                continue;

            // A stored path of no segments names no file: such a zone is skipped like one without a sample.
            const auto fileIndex = u32At (data, fileIndexOffset);
            if (fileIndex >= (std::uint32_t) files.size() || files[(int) fileIndex].isEmpty())
                continue;

            Zone zone;
            // The element's id is a group number within its own program: with 3 groups from
            // earlier programs, id 1 becomes group 4.
            zone.groupIndex = (int) element.id + groupBase;
            zone.file = files[(int) fileIndex];
            zone.sampleStartFrame = (int) u32At (data, 0);
            zone.lowVelocity = clampedMidi (u16At (data, 12));
            zone.highVelocity = clampedMidi (u16At (data, 14));
            zone.lowKey = clampedMidi (u16At (data, 16));
            zone.highKey = clampedMidi (u16At (data, 18));
            zone.rootKey = clampedMidi (u16At (data, 28));
            zone.volumeDb = gainToDb (f32At (data, 30));
            zone.pan = panToPercent (f32At (data, 34));
            zone.tuneCents = ratioToCents (f32At (data, 38));

            const auto endTrim = u32At (data, 4);
            const auto length = u32At (data, fileIndexOffset + 13);
            // A length of 1000 with a trim of 100 ends at 900. When the trim reaches the length,
            // or the result does not fit an int, sampleEndFrame keeps the value a new Zone has.
            if (length > endTrim && length - endTrim <= (std::uint32_t) std::numeric_limits<int>::max())
                zone.sampleEndFrame = (int) (length - endTrim);

            readLoop (element, zone);
            zones.push_back (std::move (zone));
        }
    }
}
} // namespace

KontaktModernPresetReader::Result KontaktModernPresetReader::read (const juce::MemoryBlock& presetData,
                                                                   const juce::String& fallbackName)
{
    Result result;
    std::vector<PresetChunk> tree;

    auto cursor = cursorOver (presetData);
    if (! preset_chunks::readChunks (cursor, tree))
    {
        result.error = "The modern Kontakt preset contains an unsupported group or zone structure.";
        return result;
    }

    // The pointers gathered here and for the programs point into tree, which must stay unchanged
    // while they are used. The second id is searched only when no chunk has the first, even if
    // those that have it prove unreadable.
    std::vector<const PresetChunk*> candidates;
    findChunks (tree, fileListId, candidates);
    if (candidates.empty())
        findChunks (tree, fileListV2Id, candidates);

    juce::StringArray files;
    for (const auto* candidate : candidates)
        if (readFileListCandidate (*candidate, files) && ! files.isEmpty())
            break;

    if (files.isEmpty())
    {
        result.error = "The modern Kontakt preset does not contain a readable external sample file list.";
        return result;
    }

    std::vector<const PresetChunk*> programs;
    findChunks (tree, programId, programs);
    if (programs.empty())
    {
        result.error = "The modern Kontakt preset does not contain a program with groups and zones.";
        return result;
    }

    result.name = fallbackName;

    for (const auto* program : programs)
    {
        // A program's name is taken only while the result still carries the fallback, so a later
        // program does not replace a name that differs from it.
        if (const auto name = readProgramName (*program); name.isNotEmpty() && result.name == fallbackName)
            result.name = name;

        // Must be taken before readGroups adds this program's groups, or readZones would shift its
        // zones past them.
        const auto groupBase = (int) result.groups.size();
        readGroups (*program, result.groups);
        readZones (*program, groupBase, files, result.zones);
    }

    // The error is set beside what was read: groups or zones already found stay in the result.
    if (result.groups.empty() || result.zones.empty())
        result.error = "The modern Kontakt preset does not contain importable groups and zones.";

    return result;
}
} // namespace velmora::kontakt
