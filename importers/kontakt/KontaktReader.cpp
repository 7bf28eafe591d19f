/*
 * Turns the bytes of a Kontakt instrument into groups and zones. The bytes are first searched for
 * a zlib stream holding a legacy XML program; once one is found, its groups and then its zones are
 * read, and the modern readers are not tried even if that map turns out empty. Otherwise the
 * container reader extracts the preset data and the modern preset reader makes the result. Legacy
 * parameters are looked up by name, and small converters then turn the stored gain, pan and pitch
 * ratio into decibels, percent and cents. Problems are reported in the result's error text.
 */
#include "importers/kontakt/KontaktReader.h"

#include "importers/common/ImportedValues.h"
#include "importers/kontakt/KontaktModernContainerReader.h"
#include "importers/kontakt/KontaktModernPresetReader.h"
#include "library/RegularFile.h"
#include "library/SafeXml.h"
#include "library/Utf8Text.h"

#include <cmath>

namespace velmora::kontakt
{
namespace
{
using importers::readLeadingDecimal;
using importers::readLeadingInteger;

// The head of a candidate stream inflated to tell XML from anything else.
constexpr std::size_t probeInputBytes = 2048;
constexpr std::size_t probeOutputBytes = 256;

const juce::String containerError =
    "This NKI is neither a readable legacy Kontakt XML map nor a supported modern Kontakt "
    "container.\n\nOnly external sample-map groups and zones can be imported.";

// Reads two bytes, so the caller must have at least that many left. Each accepted pair, read as
// one big-endian number, is a multiple of 31 as zlib requires, for example 0x789c = 30876 = 31 *
// 996.
bool isZlibHeader (const std::uint8_t* bytes)
{
    return bytes[0] == 0x78 && (bytes[1] == 0x01 || bytes[1] == 0x5e || bytes[1] == 0x9c || bytes[1] == 0xda);
}

/** Inflates the zlib stream at the bytes into text, stopping once it has produced more than maxBytes
    (false then, with the text of what it produced). */
bool inflateText (const std::uint8_t* bytes, std::size_t numBytes, std::size_t maxBytes, juce::String& text)
{
    // The stream reads the caller's bytes in place without a copy, so they must stay alive until
    // this returns.
    juce::MemoryInputStream compressed (bytes, numBytes, false);
    juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream out;
    char buffer[4096];

    while (out.getDataSize() <= maxBytes)
    {
        // Asks for up to one byte past the limit, so that a stream of exactly maxBytes can be told
        // from a longer one: with a limit of 256 and 200 bytes out, 57 are wanted, and reaching
        // 257 means too long.
        const auto wanted = (int) std::min<std::size_t> (sizeof (buffer), maxBytes + 1 - out.getDataSize());
        const auto numRead = inflater.read (buffer, wanted);
        // A stream that stops early also ends here and still counts as whole, as the result only
        // tells whether the limit held. Callers therefore check the text itself.
        if (numRead <= 0)
            break;

        out.write (buffer, (std::size_t) numRead);
    }

    // Decoded as File::loadFileAsString does (UTF-8, or UTF-16 after a byte order mark), but never with
    // overlong forms.
    const auto isWhole = out.getDataSize() <= maxBytes;
    text = library::textFromOutsideBytes (out.getData(), out.getDataSize());
    return isWhole;
}

bool startsAsXml (const juce::String& text)
{
    return text.trimStart().startsWith ("<?xml");
}

juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// The tag is matched in any case, but the parameter name must match exactly.
const juce::XmlElement* findParameter (const juce::XmlElement& holder, const juce::String& name)
{
    for (const auto* v : holder.getChildIterator())
        if (v->getTagName().equalsIgnoreCase ("V") && v->getStringAttribute ("name") == name)
            return v;

    return nullptr;
}

/** A parameter's "value": from the element's "Parameters" child first, then from its own "V"
    children; empty when neither has it. */
juce::String getValue (const juce::XmlElement& element, const juce::String& name)
{
    const juce::XmlElement* found = nullptr;

    if (const auto* parameters = firstChildNamed (element, "Parameters"))
        found = findParameter (*parameters, name);

    // Only a missing parameter leads to the second look-up. One found under "Parameters" with an
    // empty value still wins, and the converters below then use their default.
    if (found == nullptr)
        found = findParameter (element, name);

    return found != nullptr ? found->getStringAttribute ("value") : juce::String();
}

int integerValue (const juce::XmlElement& element, const char* name, int whenEmpty)
{
    const auto text = getValue (element, name);
    return text.isEmpty() ? whenEmpty : readLeadingInteger (text);
}

// The stored value is a linear gain: 1 gives 0 dB and 0.5 about -6.02 dB. A missing value means
// unchanged volume, while zero or less has no logarithm and becomes the -96 that stands for
// silence.
double volumeDb (const juce::XmlElement& element, const char* name)
{
    const auto text = getValue (element, name);
    if (text.isEmpty())
        return 0.0;

    const auto gain = readLeadingDecimal (text);
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -96.0;
}

// The stored pan runs from 0 to 1 with 0.5 as the centre, so 0.75 gives (0.75 - 0.5) * 200 = 50.
// NaN is caught before the clamp, which could not bring it into range.
double panPercent (const juce::XmlElement& element, const char* name)
{
    const auto text = getValue (element, name);
    if (text.isEmpty())
        return 0.0;

    const auto pan = (readLeadingDecimal (text) - 0.5) * 200.0;
    return std::isnan (pan) ? 0.0 : juce::jlimit (-100.0, 100.0, pan);
}

// The stored tune is a frequency ratio: 2 gives 1200 cents and 0.5 gives -1200. A ratio of zero or
// less has no logarithm and counts as untuned.
double tuneCents (const juce::XmlElement& element, const char* name)
{
    const auto text = getValue (element, name);
    if (text.isEmpty())
        return 0.0;

    const auto ratio = readLeadingDecimal (text);
    return ratio > 0.0 ? 1200.0 * std::log2 (ratio) : 0.0;
}

// Appends the zone only once it is filled in. A zone without a sample element or file name is
// dropped, which keeps the rule that a zone's file is never empty.
void readZone (const juce::XmlElement& element, std::vector<Zone>& zones)
{
    const auto* sample = firstChildNamed (element, "Sample");
    if (sample == nullptr)
        return;

    Zone zone;
    zone.file = getValue (*sample, "file");
    if (zone.file.isEmpty())
        return;

    zone.groupIndex =
        element.hasAttribute ("groupIdx") ? readLeadingInteger (element.getStringAttribute ("groupIdx")) : 0;
    zone.lowKey = integerValue (element, "lowKey", 0);
    zone.highKey = integerValue (element, "highKey", 127);
    zone.lowVelocity = integerValue (element, "lowVelocity", 0);
    zone.highVelocity = integerValue (element, "highVelocity", 127);
    zone.rootKey = integerValue (element, "rootKey", 60);
    zone.sampleStartFrame = std::max (0, integerValue (element, "sampleStart", 0));

    // A missing or negative end leaves the field unset, so that it is not mistaken for frame 0.
    if (const auto end = integerValue (element, "sampleEnd", -1); end >= 0)
        zone.sampleEndFrame = end;

    zone.volumeDb = volumeDb (element, "zoneVolume");
    zone.pan = panPercent (element, "zonePan");
    zone.tuneCents = tuneCents (element, "zoneTune");

    if (const auto* loops = firstChildNamed (element, "Loops"))
    {
        // A zone carries one loop, so just the first "Loop" element is looked at.
        if (const auto* loop = firstChildNamed (*loops, "Loop"))
        {
            const auto length = integerValue (*loop, "loopLength", 0);
            const auto count = getValue (*loop, "loopCount");

            // The loop is taken only with a positive length and a stored count of 0. A missing
            // count is not read as 0, and a count such as 3 leaves the zone unlooped.
            if (length > 0 && count.isNotEmpty() && readLeadingInteger (count) == 0)
            {
                const auto start = std::max (0, integerValue (*loop, "loopStart", 0));
                // Both values are zero or more here, so the casts keep them. A start of 2000000000
                // with a length of 200000000 would pass 2147483647, and the zone then stays
                // unlooped.
                if (const auto end = loopEndFrame ((juce::uint32) start, (juce::uint32) length))
                {
                    zone.isLoopEnabled = true;
                    zone.loopStartFrame = start;
                    zone.loopEndFrame = *end;
                }
            }
        }
    }

    zones.push_back (std::move (zone));
}

void readLegacyMap (const juce::XmlElement& root, const juce::String& fallbackName, KontaktReader::Result& result)
{
    result.name = (root.hasAttribute ("name") ? root.getStringAttribute ("name") : fallbackName).trim();

    if (const auto* groups = firstChildNamed (root, "Groups"))
    {
        for (const auto* element : groups->getChildIterator())
        {
            if (! element->getTagName().equalsIgnoreCase ("NiSS_Group"))
                continue;

            Group group;
            // A group without an index takes its place among the groups read so far: the third one
            // gets 2. Zones find their group through this number.
            group.index = element->hasAttribute ("index") ? readLeadingInteger (element->getStringAttribute ("index"))
                                                          : (int) result.groups.size();
            group.name = element->getStringAttribute ("name").trim();
            // Index 0 becomes "Group 1". The sum is made in 64 bits because the index comes from
            // the file and adding 1 to the largest int would overflow.
            if (group.name.isEmpty())
                group.name = "Group " + juce::String ((juce::int64) group.index + 1);

            group.volumeDb = volumeDb (*element, "volume");
            group.pan = panPercent (*element, "pan");
            group.tuneCents = tuneCents (*element, "tune");
            result.groups.push_back (std::move (group));
        }
    }

    if (const auto* zones = firstChildNamed (root, "Zones"))
        for (const auto* element : zones->getChildIterator())
            if (element->getTagName().equalsIgnoreCase ("NiSS_Zone"))
                readZone (*element, result.zones);

    if (result.groups.empty() || result.zones.empty())
        result.error = "The Kontakt instrument does not contain a readable legacy group and zone sample map.";
}

/** The "NiSS_Program" root of the first zlib stream in the bytes that inflates to such XML, or null. */
std::unique_ptr<juce::XmlElement> findLegacyProgram (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();
    int fullInflations = 0;

    int probes = 0;

    // The bound leaves at least one byte after the two header bytes. The search moves on by a
    // single byte even after a failed candidate, since a chance header match may lie just before
    // or over the real stream.
    for (std::size_t i = 0;
         i + 3 <= size && fullInflations < KontaktReader::maxFullInflations && probes < KontaktReader::maxProbes; ++i)
    {
        if (! isZlibHeader (data + i))
            continue;

        // Test the head of the stream first, from a few input bytes: most candidates in binary data
        // are not text at all, and each test then costs the same however much data follows.
        ++probes;
        juce::String head;
        // The return value is ignored because a real map is expected to run past this small output
        // limit.
        inflateText (data + i, std::min (size - i, probeInputBytes), probeOutputBytes, head);

        // A head that is all whitespace and fills the probe may still have its XML declaration
        // further on, so it goes on to the full inflation.
        if (! startsAsXml (head) && ! (head.trimStart().isEmpty() && head.length() >= (int) probeOutputBytes))
            continue;

        // Counted before the work is done, so failed attempts use up the allowance too.
        ++fullInflations;
        juce::String text;
        if (! inflateText (data + i, size - i, (std::size_t) KontaktReader::maxInflatedBytes, text) ||
            ! startsAsXml (text))
            continue;

        auto root = library::SafeXml::parse (text);
        // XML that does not parse or has another root does not end the search; the next candidate
        // is tried.
        if (root != nullptr && root->getTagName().equalsIgnoreCase ("NiSS_Program"))
            return root;
    }

    return {};
}
} // namespace

KontaktReader::Result KontaktReader::readBytes (const juce::MemoryBlock& bytes, const juce::String& fallbackName)
{
    Result result;

    if (const auto program = findLegacyProgram (bytes))
    {
        readLegacyMap (*program, fallbackName, result);
        return result;
    }

    juce::MemoryBlock presetData;
    // A container that cannot be read and one with empty preset data give the same message, so the
    // preset reader is not handed an empty block.
    if (! KontaktModernContainerReader::readPresetData (bytes.getData(), bytes.getSize(), presetData) ||
        presetData.getSize() == 0)
    {
        result.error = containerError;
        return result;
    }

    return KontaktModernPresetReader::read (presetData, fallbackName);
}

KontaktReader::Result KontaktReader::read (const juce::File& file) const
{
    juce::MemoryBlock bytes;

    if (! library::RegularFile::read (file, bytes, maxFileBytes))
    {
        Result result;
        result.error = "Kontakt instrument could not be read.";
        return result;
    }

    return readBytes (bytes, file.getFileNameWithoutExtension());
}
} // namespace velmora::kontakt
