/*
 * Turns one preset of a parsed SoundFont into an SFZ document, its decoded samples and an editing
 * structure. buildPreset checks the index and runs one PresetBuild, which pairs the preset's zones
 * with the zones of the instruments they name, makes pending regions from the pairs and decodes
 * sample ranges as regions ask for them. Pending regions wait in buckets by group name and are
 * written after the last zone, so the document's region blocks and the structure's rows are
 * appended in step. The samples in use must be collected before the first region is made. Passing
 * a limit sets a flag that stops the walk and turns the result into an error.
 */
#include "importers/sf2/Sf2SampleMapDocumentBuilder.h"

#include "importers/common/ImportedValues.h"
#include "importers/sf2/Sf2ZoneSound.h"

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace velmora::sf2
{
namespace
{
using namespace generator_ids;

constexpr std::uint16_t leftSample = 4;
constexpr std::uint16_t rightSample = 2;
constexpr std::uint16_t compressedSample = 0x10; // SF3: the data is Ogg, and the positions are byte offsets
constexpr std::int64_t maxAddress = std::numeric_limits<std::uint32_t>::max();

// A crafted table can pair thousands of preset zones with thousands of instrument zones in a few
// kilobytes; past these counts a preset is refused rather than built into gigabytes.
constexpr std::size_t maxRegions = 1u << 16;
// Counts pairs tried, including those that yield no region, so it bounds the work where maxRegions
// bounds the output. 2048 preset zones over an instrument of 2048 zones make exactly 4,194,304
// pairs and still pass.
constexpr std::size_t maxZonePairs = 1u << 22;

// Also the message when a limit stops the build, not just when the preset has nothing to play.
const juce::String noRegionsError = "Selected SF2 preset does not contain importable sample regions.";

// The sum is made in 64 bits and then clamped, so an offset cannot wrap round: address 100 with
// offset -200 gives 0, not a position near 4 billion.
std::uint32_t shiftAddress (std::uint32_t address, std::int64_t offset)
{
    return (std::uint32_t) juce::jlimit<std::int64_t> (0, maxAddress, (std::int64_t) address + offset);
}

// Refuses the terminal record, empty or reversed ranges, a zero rate and compressed data. It does
// not compare the range with the pool's length; sampleFileFor clamps for that.
bool isValidSample (const File& file, int index)
{
    if (index < 0 || index >= (int) file.sampleHeaders.size())
        return false;
    const auto& h = file.sampleHeaders[(std::size_t) index];
    return ! h.name.equalsIgnoreCase ("EOS") && h.end > h.start && h.sampleRate != 0 &&
           (h.sampleType & compressedSample) == 0;
}

// Masks off the 0x8000 ROM flag so that the side can be compared directly: 0x8004 gives 4, a left
// channel.
std::uint16_t channelType (const SampleHeader& h)
{
    return (std::uint16_t) (h.sampleType & 0x7fff);
}

/** The other channel of a stereo pair can carry audio: in range, a real sample of the wanted side. */
bool isUsablePartner (const File& file, int index, std::uint16_t wantedType)
{
    return isValidSample (file, index) && channelType (file.sampleHeaders[(std::size_t) index]) == wantedType;
}

// The link must be mutual and join opposite sides, so a sample linked to itself fails. sampleIndex
// is used unchecked and must already have passed isValidSample.
bool isValidPartner (const File& file, int sampleIndex)
{
    const auto& h = file.sampleHeaders[(std::size_t) sampleIndex];
    const auto type = channelType (h);
    const int partner = h.sampleLink;
    const auto wanted = type == leftSample ? rightSample : leftSample;
    return (type == leftSample || type == rightSample) && isUsablePartner (file, partner, wanted) &&
           file.sampleHeaders[(std::size_t) partner].sampleLink == sampleIndex;
}

/** An instrument's zones, summarised once per build however many preset zones use it. */
struct InstrumentZones
{
    // global points into this vector, so it must not grow or be replaced once global is set.
    std::vector<Zone> zones;
    const Zone* global = nullptr;
    // 1 when the first zone is the global one, which supplies settings but is not played itself.
    std::size_t firstPlayable = 0;
    std::set<int> namedSamples; // every zone's sample id, valid or not
};

// Both ends are inclusive, and a low end above its high end means an empty range. The defaults
// span everything, so a missing generator restricts nothing. Velocity starts at 1 because a MIDI
// note-on with velocity 0 is a note-off.
struct KeyVelocity
{
    int keyLow = 0, keyHigh = 127, velLow = 1, velHigh = 127;
};

/** A region waiting for its group block to be written. */
struct PendingRegion
{
    juce::String fileName;
    juce::String label;
    KeyVelocity range;
    int rootKey = 60; // at most 127
    int tuneCents = 0;
    bool writeLoop = false;
    // Frames counted from the region's own start rather than from the pool's; loopEnd is the last
    // frame inside the loop.
    std::uint32_t loopStart = 0, loopEnd = 0;
    ZoneSound sound;
};

struct GroupBucket
{
    juce::String name; // trimmed; blank for regions that belong to no group
    std::vector<PendingRegion> regions;
};

// Keeps ASCII letters, digits, underscores and hyphens and turns inner spaces into underscores:
// "Gr. Piano (L)" becomes "Gr_Piano_L". Different names can share a stem, which uniqueFileName
// sorts out.
juce::String cleanFileStem (const juce::String& sampleName)
{
    juce::String clean;
    for (auto c : sampleName.trim())
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            clean += juce::String::charToString (c);
        else if (c == ' ')
            clean += "_";
    }
    return clean.isEmpty() ? juce::String ("Sample") : clean;
}

// The state of one build. Caches, counters and the failed flag are not reset, so an object serves
// a single run; file and result are held by reference and must outlive it.
class PresetBuild
{
public:
    PresetBuild (const File& f, SampleMapDocumentBuilder::Result& r) : file (f), result (r) {}

    // Needs a header after presetIndex, because that record's firstBag marks where this preset's
    // bags end. buildPreset checks this before calling.
    void run (int presetIndex)
    {
        auto& instrument = result.instrument;
        const auto& preset = file.presetHeaders[(std::size_t) presetIndex];
        presetName = preset.name.trim();
        isDrumKit = preset.bank == 128;

        instrument.name = presetName.isNotEmpty() ? presetName : juce::String ("Imported SF2");
        instrument.document.sourceFile = juce::File (file.path);
        instrument.mode = isDrumKit ? InstrumentPlaybackMode::drums : InstrumentPlaybackMode::tone;
        instrument.structure.mode = instrument.mode;
        // Comes before the region blocks because their sample opcodes hold bare file names, which
        // SFZ resolves against the default_path set ahead of them.
        instrument.document.addBlock (sfz::SfzHeaderType::control, 0).setOpcode ("default_path", "Samples/");

        const auto presetZones = makeZones (file.presetBags, file.presetGenerators, file.presetModulators, preset.firstBag,
                                            file.presetHeaders[(std::size_t) presetIndex + 1].firstBag);
        std::size_t firstPresetZone = 0;
        const Zone* presetGlobal = nullptr;
        // A first zone that names no instrument is the preset's global zone. Later zones without
        // an instrument are not global; addPresetZone skips them.
        if (! presetZones.empty() && presetZones.front().find (instrumentId) == nullptr)
        {
            presetGlobal = &presetZones.front();
            firstPresetZone = 1;
        }

        collectUsedSamples (presetZones, firstPresetZone);

        for (auto z = firstPresetZone; z < presetZones.size() && ! failed; ++z)
            addPresetZone (presetGlobal, presetZones[z]);

        if (! failed)
            writeRegions();

        result.warnings = dropped.warning();

        // A limit can be passed after some samples were already decoded, and these stay in the
        // instrument. Success is therefore told by the error text, not by whether samples is
        // empty.
        if (failed || instrument.samples.empty())
            result.error = noRegionsError;
    }

private:
    std::optional<int> instrumentIndexOf (const Zone& presetZone) const
    {
        const auto* generator = presetZone.find (instrumentId);
        if (generator == nullptr)
            return std::nullopt;
        const int index = generator->amount;
        // The record after index must exist too, since zonesOf reads its firstBag as the end of
        // this instrument's bags. With three headers, 0 and 1 are accepted and 2, the terminal
        // record's place, is not.
        if (index < 0 || index + 1 >= (int) file.instrumentHeaders.size())
            return std::nullopt;
        return index;
    }

    // Builds an instrument's zones on first request and returns the cached entry afterwards. The
    // reference stays good while other instruments are added, because std::map does not move its
    // elements. The index must come from instrumentIndexOf.
    const InstrumentZones& zonesOf (int instrumentIndex)
    {
        auto found = instrumentCache.find (instrumentIndex);
        if (found != instrumentCache.end())
            return found->second;

        // Filled in place inside the map: a copy of a finished entry would keep a global pointer
        // into the zones of the entry it was copied from.
        auto& entry = instrumentCache[instrumentIndex];
        entry.zones = makeZones (file.instrumentBags, file.instrumentGenerators, file.instrumentModulators,
                                 file.instrumentHeaders[(std::size_t) instrumentIndex].firstBag,
                                 file.instrumentHeaders[(std::size_t) instrumentIndex + 1].firstBag);
        if (! entry.zones.empty() && entry.zones.front().find (sampleId) == nullptr)
        {
            entry.global = &entry.zones.front();
            entry.firstPlayable = 1;
        }
        for (const auto& zone : entry.zones)
            if (const auto* generator = zone.find (sampleId))
                entry.namedSamples.insert (generator->amount);
        return entry;
    }

    // Gathers the valid samples named by all instruments the preset uses, whereas namedSamples
    // covers a single instrument and keeps invalid ids too. It has to finish before regions are
    // made, because a right channel in a kit may meet its left channel only in a later zone.
    void collectUsedSamples (const std::vector<Zone>& presetZones, std::size_t firstPresetZone)
    {
        for (auto z = firstPresetZone; z < presetZones.size(); ++z)
            if (const auto index = instrumentIndexOf (presetZones[z]))
                for (const auto& zone : zonesOf (*index).zones)
                    if (const auto* generator = zone.find (sampleId);
                        generator != nullptr && isValidSample (file, generator->amount))
                        usedSamples.insert (generator->amount);
    }

    void addPresetZone (const Zone* presetGlobal, const Zone& presetZone)
    {
        const auto index = instrumentIndexOf (presetZone);
        if (! index.has_value())
            return;
        const auto& header = file.instrumentHeaders[(std::size_t) *index];
        // The last record is already ruled out by its position; this also skips a record named EOI
        // that stands earlier in the table.
        if (header.name.trim().equalsIgnoreCase ("EOI"))
            return;

        // Falls back to the preset's name, and if that is blank as well the regions go to the
        // unnamed bucket.
        const auto groupName = header.name.trim().isNotEmpty() ? header.name.trim() : presetName;
        const auto& instrumentZones = zonesOf (*index);

        for (auto z = instrumentZones.firstPlayable; z < instrumentZones.zones.size() && ! failed; ++z)
        {
            if (++zonePairs > maxZonePairs)
            {
                failed = true;
                return;
            }
            // Holds pointers, not copies, and either global entry may be null. The zones they
            // point to live in run's local vector and in instrumentCache, both of which outlast
            // the call.
            const ZoneChain chain{ presetGlobal, &presetZone, instrumentZones.global, &instrumentZones.zones[z] };
            addRegion (chain, instrumentZones, groupName);
        }
    }

    // Intersects the preset's range with the instrument's: keys 36-60 over 48-72 give 48-60.
    // Ranges that do not meet come out reversed, as 0-40 over 60-127 gives 60-40, and addRegion
    // drops those.
    KeyVelocity rangeOf (const ZoneChain& chain) const
    {
        KeyVelocity r;
        // Both ends share one 16-bit amount: 0x3C24 has the low byte 0x24, key 36, and the high
        // byte 0x3C, key 60.
        const auto low = [] (const GeneratorValue* g) { return (int) (g->rawAmount & 0xff); };
        const auto high = [] (const GeneratorValue* g) { return (int) (g->rawAmount >> 8); };

        if (const auto* g = chain.findPreset (keyRange))
            r.keyLow = low (g), r.keyHigh = high (g);
        if (const auto* g = chain.findInstrument (keyRange))
            r.keyLow = juce::jmax (r.keyLow, low (g)), r.keyHigh = juce::jmin (r.keyHigh, high (g));

        // A low end of 0 is raised to 1, so a range of 0-127 becomes 1-127, while 0-0 becomes 1-0
        // and counts as empty.
        if (const auto* g = chain.findPreset (velRange))
            r.velLow = juce::jmax (1, low (g)), r.velHigh = high (g);
        if (const auto* g = chain.findInstrument (velRange))
            r.velLow = juce::jmax (1, juce::jmax (r.velLow, low (g))), r.velHigh = juce::jmin (r.velHigh, high (g));

        if (const auto* g = chain.find (keynum); g != nullptr && g->amount >= 0)
            r.keyLow = r.keyHigh = juce::jmin<int> (g->amount, 127);
        if (const auto* g = chain.find (velocity); g != nullptr && g->amount >= 0)
            r.velLow = r.velHigh = g->amount == 0 ? 1 : juce::jmin<int> (g->amount, 127);
        return r;
    }

    // Makes one zone pair into a pending region. A pair without a usable sample, a right channel
    // that its left one carries, or an empty range is left out quietly and the build goes on; a
    // passed region or audio limit sets failed and ends it.
    void addRegion (const ZoneChain& chain, const InstrumentZones& instrumentZones, const juce::String& groupName)
    {
        // Looked up in the instrument zone itself, not through the chain, so a sample id is not
        // inherited from a global zone.
        const auto* sampleGenerator = chain.instrumentZone->find (sampleId);
        if (sampleGenerator == nullptr || ! isValidSample (file, sampleGenerator->amount))
            return;

        const int sampleIndex = sampleGenerator->amount;
        const auto& header = file.sampleHeaders[(std::size_t) sampleIndex];
        const auto type = channelType (header);
        const bool isLeft = type == leftSample, isRight = type == rightSample;
        const bool partnerValid = isValidPartner (file, sampleIndex);
        // A pair forms when the same instrument also names the linked sample. In a kit a mutual
        // link is enough for a left channel, even if no zone names the right one. A right channel
        // there also needs its left one in use somewhere in the preset; otherwise skipping it
        // below would lose its sound.
        const bool paired = (isLeft || isRight) &&
                            (instrumentZones.namedSamples.count (header.sampleLink) > 0 ||
                             (isDrumKit && partnerValid && (isLeft || usedSamples.count (header.sampleLink) > 0)));
        if (paired && isRight && partnerValid)
            return; // the left channel's region carries both
        const bool stereo = paired && isLeft;

        const auto range = rangeOf (chain);
        if (range.keyHigh < range.keyLow || range.velHigh < range.velLow)
            return;

        // Counted after the range test, so empty pairs use up none of the allowance. Region 65,536
        // is still accepted and the next one fails the preset.
        if (regionCount++ >= maxRegions)
        {
            failed = true;
            return;
        }

        const auto startOffset = chain.offset (startAddrsOffset, startAddrsCoarseOffset);
        const auto endOffset = chain.offset (endAddrsOffset, endAddrsCoarseOffset);
        const auto start = shiftAddress (header.start, startOffset);
        const auto end = shiftAddress (header.end, endOffset);
        const auto loopStart =
            shiftAddress (header.loopStart, chain.offset (startloopAddrsOffset, startloopAddrsCoarseOffset));
        const auto loopEnd = shiftAddress (header.loopEnd, chain.offset (endloopAddrsOffset, endloopAddrsCoarseOffset));

        PendingRegion region;
        region.range = range;
        region.label = header.name;
        int rootKey = header.recordedKey;
        if (const auto* g = chain.find (overridingRootKey); g != nullptr && g->amount >= 0)
            rootKey = g->amount;
        region.rootKey = juce::jmin (rootKey, 127);
        // All in cents: a coarse tune of 2 semitones, a fine tune of -30 and a header correction
        // of 5 add up to 175.
        region.tuneCents = chain.amount (coarseTune) * 100 + chain.amount (fineTune) + header.pitchCorrection;

        // Bit 0 is set in modes 1 and 3, the two that loop; modes 0 and 2 play straight through.
        const bool looped = ((chain.amount (sampleModes) & 0xff) & 1) != 0;
        // Asks for a loop of at least two frames. The test against start also keeps the unsigned
        // subtractions below from wrapping: start 1000 with a loop from 1200 to 1500 is written as
        // 200 to 499, because SFZ's loop_end names the last frame of the loop while the
        // SoundFont's end is exclusive.
        if (looped && (std::int64_t) loopStart + 1 < (std::int64_t) loopEnd && start <= loopStart)
        {
            region.writeLoop = true;
            region.loopStart = loopStart - start;
            region.loopEnd = loopEnd - start - 1;
        }

        const auto fileName = sampleFileFor (sampleIndex, start, end, stereo, startOffset, endOffset);
        if (! fileName.has_value())
        {
            failed = true;
            return;
        }
        region.fileName = *fileName;
        // A region carries both channels only when the right one could be decoded beside the left.
        const bool twoChannels = stereo && isUsablePartner (file, header.sampleLink, rightSample);
        region.sound = soundOf (chain, twoChannels ? StereoSide::both
                                       : isLeft    ? StereoSide::left
                                       : isRight   ? StereoSide::right
                                                   : StereoSide::none);
        // Comes after the tests that drop a pair, so the warning speaks of features lost from
        // regions that were kept, not from pairs that gave none.
        dropped.collect (chain);

        bucketFor (groupName).regions.push_back (std::move (region));
    }

    /** The file name of the sample a region plays, decoding it the first time its range is needed;
        nothing when the preset's decoded audio would pass its budget. */
    std::optional<juce::String> sampleFileFor (int sampleIndex, std::uint32_t start, std::uint32_t end, bool stereo,
                                               std::int64_t startOffset, std::int64_t endOffset)
    {
        const auto key = std::make_tuple (sampleIndex, start, end);
        if (auto found = fileNamesByKey.find (key); found != fileNamesByKey.end())
            return found->second;

        const auto& header = file.sampleHeaders[(std::size_t) sampleIndex];
        const auto poolLength =
            (std::uint32_t) juce::jmin<std::uint64_t> (file.sampleData.size(), (std::uint64_t) maxAddress);
        // Both ends are held to the pool, since headers and offsets may point past it. Such a
        // range yields fewer frames or none, and decode is not sent outside the array.
        const auto from = juce::jmin (start, poolLength);
        const auto to = juce::jmin (end, poolLength);
        const auto numFrames = (std::uint64_t) (to > from ? to - from : 0);

        const int partner = header.sampleLink;
        const bool twoChannels = stereo && isUsablePartner (file, partner, rightSample);
        const auto numChannels = twoChannels ? 2 : 1;

        // A small table can name a great many distinct ranges over one pool: the audio decoded for
        // one preset is held to twice the pool.
        decodedValues += numFrames * (std::uint64_t) numChannels;
        // Tested before the buffer is allocated. A pool of 1000 frames allows 2000 values: one
        // stereo range of 600 frames takes 1200, and a second brings the sum to 2400 and is
        // refused. The frame limit is there because AudioBuffer takes an int length.
        if (decodedValues > 2 * (std::uint64_t) file.sampleData.size() ||
            numFrames > (std::uint64_t) std::numeric_limits<int>::max())
            return std::nullopt;

        ImportedSample sample;
        sample.sampleName = header.name;
        sample.sampleRate =
            (int) juce::jmin<std::uint32_t> (header.sampleRate, (std::uint32_t) std::numeric_limits<int>::max());
        // MIDI keys end at 127; a larger value, such as 255, is replaced by middle C.
        sample.rootKey = header.recordedKey < 128 ? header.recordedKey : 60;
        sample.pitchCorrection = header.pitchCorrection;
        sample.audio.setSize (numChannels, (int) numFrames);
        decode (sample.audio, 0, from, (int) numFrames);

        if (twoChannels)
        {
            const auto& right = file.sampleHeaders[(std::size_t) partner];
            // The left zone's offsets are applied to the right channel as well, so that trimming
            // moves both by the same number of frames.
            const auto rightFrom = juce::jmin (shiftAddress (right.start, startOffset), poolLength);
            const auto rightTo = juce::jmin (shiftAddress (right.end, endOffset), poolLength);
            // The left channel sets the length: a longer right one is cut to it.
            const auto rightFrames =
                (int) juce::jmin<std::uint64_t> (rightTo > rightFrom ? rightTo - rightFrom : 0, numFrames);
            // setSize leaves the buffer's contents undefined, so a right channel shorter than the
            // left would end in stray values without this.
            sample.audio.clear (1, 0, (int) numFrames);
            decode (sample.audio, 1, rightFrom, rightFrames);
        }

        sample.fileName = uniqueFileName (header.name);
        fileNamesByKey.emplace (key, sample.fileName);
        result.instrument.samples.push_back (std::move (sample));
        return result.instrument.samples.back().fileName;
    }

    // Scales 16-bit values to floats from -1 up to just below 1: -32768 gives -1.0 and 16384 gives
    // 0.5. The caller must have clamped from and numFrames to the pool, as nothing is checked
    // here.
    void decode (juce::AudioBuffer<float>& audio, int channel, std::uint32_t from, int numFrames) const
    {
        auto* out = audio.getWritePointer (channel);
        const auto* in = file.sampleData.data() + from;
        for (int i = 0; i < numFrames; ++i)
            out[i] = (float) in[i] / 32768.0f;
    }

    // Numbers repeated names from 2: two samples called "Kick" become "Kick.wav" and "Kick_2.wav",
    // and a later one really called "Kick_2" becomes "Kick_2_2.wav".
    juce::String uniqueFileName (const juce::String& sampleName)
    {
        const auto stem = cleanFileStem (sampleName);
        auto candidate = stem + ".wav";
        for (int counter = 2; takenFileNames.count (candidate) > 0; ++counter)
            candidate = stem + "_" + juce::String (counter) + ".wav";
        takenFileNames.insert (candidate);
        return candidate;
    }

    // Finds or adds the bucket for a name, ignoring case; the first spelling met is the one
    // written. The reference must be used at once, because adding another bucket can move them
    // all.
    GroupBucket& bucketFor (const juce::String& groupName)
    {
        // Regions without a group name stand before every group block, so that none of them is filed
        // under another group's header.
        if (buckets.empty())
            buckets.emplace_back();
        if (groupName.isEmpty())
            return buckets.front();

        const auto key = groupName.toLowerCase();
        auto found = bucketByName.find (key);
        if (found == bucketByName.end())
        {
            // Stores the position rather than a pointer, which would dangle when the vector grows.
            found = bucketByName.emplace (key, buckets.size()).first;
            buckets.push_back ({ groupName, {} });
        }
        return buckets[found->second];
    }

    // One group block per group name, each followed by all of that group's regions, so a group's
    // regions never land under another group's header when instruments alternate between zones.
    void writeRegions()
    {
        for (const auto& bucket : buckets)
        {
            if (bucket.name.isNotEmpty())
                result.instrument.document.addBlock (sfz::SfzHeaderType::group, 0)
                    .setOpcode ("group_label", bucket.name);
            for (const auto& region : bucket.regions)
                writeRegion (region, bucket.name);
        }
    }

    // Writes one region twice over, as a document block and as a structure row, then files the
    // row's index under a drum note or a tone group. Both are appended in the same call, which
    // keeps their numbering equal.
    void writeRegion (const PendingRegion& region, const juce::String& groupName)
    {
        auto& instrument = result.instrument;
        auto& block = instrument.document.addBlock (sfz::SfzHeaderType::region, 0);
        block.setOpcode ("sample", region.fileName);
        block.setOpcode ("region_label", region.label);
        if (groupName.isNotEmpty())
            block.setOpcode ("group_label", groupName);
        importers::setIntegerOpcodeIfDifferent (block, "lokey", region.range.keyLow, 0);
        importers::setIntegerOpcodeIfDifferent (block, "hikey", region.range.keyHigh, 127);
        importers::setIntegerOpcodeIfDifferent (block, "lovel", region.range.velLow, 1);
        importers::setIntegerOpcodeIfDifferent (block, "hivel", region.range.velHigh, 127);
        // 60 and 0 are the values SFZ itself assumes when these two opcodes are missing.
        importers::setIntegerOpcodeIfDifferent (block, "pitch_keycenter", region.rootKey, 60);
        importers::setIntegerOpcodeIfDifferent (block, "tune", region.tuneCents, 0);
        if (region.writeLoop)
        {
            block.setOpcode ("loop_mode", "loop_continuous");
            block.setOpcode ("loop_start", juce::String (region.loopStart));
            block.setOpcode ("loop_end", juce::String (region.loopEnd));

            // A kit plays its hits once to their end; a looped one (an open hi-hat, a cymbal) rings on
            // under its envelope until the key is let go, as the SoundFont plays it.
            if (isDrumKit)
                block.setOpcode ("trigger", "attack");
        }
        writeSound (block, region.sound);

        const auto regionIndex = (int) instrument.structure.regions.size();
        RegionEditState row;
        row.regionIndex = regionIndex;
        // Counts region blocks alone; the control and group blocks in between are not part of this
        // number.
        row.regionBlockIndex = regionIndex;
        row.keyCenter = region.rootKey;
        row.name = region.label.trim().isNotEmpty() ? region.label.trim() : "Region " + juce::String (regionIndex + 1);
        row.keyLow = juce::jlimit (0, 127, region.range.keyLow);
        row.keyHigh = juce::jlimit (0, 127, region.range.keyHigh);
        row.velocityLow = juce::jlimit (1, 127, region.range.velLow);
        row.velocityHigh = juce::jlimit (1, 127, region.range.velHigh);
        row.tuneCents = region.tuneCents;
        instrument.structure.regions.push_back (row);

        const RegionRef ref{ (std::uint32_t) regionIndex };
        if (isDrumKit)
            addToDrumNote (row, ref, groupName);
        else
            addToToneGroup (ref, groupName);
    }

    void addToToneGroup (RegionRef ref, const juce::String& groupName)
    {
        auto& groups = result.instrument.structure.toneGroups;
        // Ignores case as bucketFor does, so a bucket's regions meet again in one group. Regions
        // without a group name share a group whose name is empty.
        auto found = std::find_if (groups.begin(), groups.end(),
                                   [&] (const ToneGroupStructure& g) { return g.name.equalsIgnoreCase (groupName); });
        if (found == groups.end())
        {
            ToneGroupStructure group;
            group.name = groupName;
            group.sourceLabel = groupName;
            groups.push_back (std::move (group));
            // push_back may have moved the groups, so the iterator is taken afresh.
            found = std::prev (groups.end());
        }
        found->regions.push_back (ref);
    }

    void addToDrumNote (const RegionEditState& row, RegionRef ref, const juce::String& groupName)
    {
        // A region on one key belongs to that key, a wider one to its root key: keys 35-38 with
        // root 36 go to note 36, whose range then widens to 35-38.
        const int noteNumber = juce::jlimit (0, 127, row.keyLow == row.keyHigh ? row.keyLow : row.keyCenter);
        auto& notes = result.instrument.structure.drumNotes;
        auto found = std::find_if (notes.begin(), notes.end(),
                                   [&] (const DrumNoteStructure& n) { return n.note == noteNumber; });
        if (found == notes.end())
        {
            DrumNoteStructure note;
            note.note = noteNumber;
            note.keyCenter = noteNumber;
            note.keyLow = note.keyHigh = noteNumber;
            notes.push_back (std::move (note));
            found = std::prev (notes.end());
        }

        auto& note = *found;
        // The last region added decides the centre, whereas the ranges below grow to cover all
        // regions of the note.
        note.keyCenter = row.keyCenter;
        note.keyLow = juce::jmin (note.keyLow, row.keyLow);
        note.keyHigh = juce::jmax (note.keyHigh, row.keyHigh);
        note.velocityLow = juce::jmin (note.velocityLow, row.velocityLow);
        note.velocityHigh = juce::jmax (note.velocityHigh, row.velocityHigh);
        // A note gets a single layer that takes all its regions; its source label is the group of
        // the first one.
        if (note.layers.empty())
        {
            DrumLayerStructure layer;
            layer.name = "Layer 1";
            layer.sourceLabel = groupName;
            note.layers.push_back (std::move (layer));
        }
        note.layers.front().regions.push_back (ref);
        note.regions.push_back (ref);
    }

    const File& file;
    SampleMapDocumentBuilder::Result& result;
    juce::String presetName;
    bool isDrumKit = false;
    bool failed = false;

    std::map<int, InstrumentZones> instrumentCache;
    std::set<int> usedSamples;
    std::map<std::tuple<int, std::uint32_t, std::uint32_t>, juce::String> fileNamesByKey;
    std::set<juce::String> takenFileNames;
    std::vector<GroupBucket> buckets;
    std::map<juce::String, std::size_t> bucketByName;
    DroppedFeatures dropped;
    // Counts values, not frames: 1000 stereo frames add 2000.
    std::uint64_t decodedValues = 0;
    std::size_t zonePairs = 0;
    std::size_t regionCount = 0;
};
} // namespace

SampleMapDocumentBuilder::Result SampleMapDocumentBuilder::buildPreset (const File& file, int presetIndex) const
{
    Result result;

    // The last header closes the table and has no successor to end its bags, so with three headers
    // only 0 and 1 can be built.
    if (presetIndex < 0 || presetIndex + 1 >= (int) file.presetHeaders.size())
    {
        result.error = "Selected SF2 preset is out of range.";
        return result;
    }
    if (file.presetHeaders[(std::size_t) presetIndex].name.trim().equalsIgnoreCase ("EOP"))
    {
        result.error = "Selected SF2 preset is not importable.";
        return result;
    }

    PresetBuild (file, result).run (presetIndex);
    return result;
}
} // namespace velmora::sf2
