#include "sfz/document/SfzDocument.h"

#include "sfz/document/SfzOpcodeReads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
std::string_view indexKey (const juce::String& normalisedName)
{
    return utf8BytesOf (normalisedName);
}

/** True for a name that normaliseOpcodeName would give back as it is: no capitals, no blanks or
    control characters to trim, nothing beyond ASCII. */
bool isPlainLowerCaseName (const char* name, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
        if (const auto c = static_cast<unsigned char> (name[i]); (c >= 'A' && c <= 'Z') || c <= ' ' || c > 127)
            return false;

    return true;
}

/** The text of a name or word written in the code, kept (SfzOpcodeText::kept): the writers set the same
    few hundred words on thousands of blocks, and a kept text costs a block neither an allocation nor a
    reference count. Remembered per thread by the characters (not the pointer, so a caller's passing
    buffer is safe too), so only a text's first use takes the pool's lock. */
SfzOpcodeText sharedCodeText (std::string_view text)
{
    constexpr std::size_t maxTexts = 4096;
    thread_local std::unordered_map<std::string_view, SfzOpcodeText> texts;

    if (const auto found = texts.find (text); found != texts.end())
        return found->second;

    auto made = SfzOpcodeText::kept (text);
    if (made.isLasting() && texts.size() < maxTexts)
        texts.emplace (utf8BytesOf (made.text()), made); // a kept text is never freed
    return made;
}

/** The registered number of a name written in the code (plain lower case, not empty), remembered per
    thread so that only a name's first use takes the registry's lock. */
std::uint32_t registeredCodeName (std::string_view name)
{
    // Names written in the code come back at the same address: a small table keyed by the address answers
    // most questions, checked against the registered text so that a reused buffer is never mistaken.
    struct Recent
    {
        const char* address = nullptr;
        std::uint32_t id = SfzOpcodeIndex::RegisteredName::none;
    };
    thread_local std::array<Recent, 256> recent;
    auto& slot = recent[(reinterpret_cast<std::uintptr_t> (name.data()) >> 3) % recent.size()];
    if (slot.address == name.data() && sameText (SfzOpcodeIndex::registeredName (slot.id).bytes(), name))
        return slot.id;

    constexpr std::size_t maxNames = 4096;
    thread_local std::unordered_map<std::string_view, std::uint32_t> numbers;

    if (const auto found = numbers.find (name); found != numbers.end())
    {
        slot = { name.data(), found->second };
        return found->second;
    }

    const auto id = SfzOpcodeIndex::registerName (name);
    if (id != SfzOpcodeIndex::RegisteredName::none)
    {
        slot = { name.data(), id };
        if (numbers.size() < maxNames)
            numbers.emplace (SfzOpcodeIndex::registeredName (id).bytes(), id); // the registry's text never goes
    }
    return id;
}

/** A registered name's text as an opcode holds it: the registry's, which is never destroyed, uncounted. */
SfzOpcodeText registeredText (std::uint32_t id) noexcept
{
    return SfzOpcodeText::lasting (SfzOpcodeIndex::registeredName (id).text);
}

// Nearly every value a writer sets starts and ends with a printable ASCII character other than a blank:
// it is handed back without the character class calls and the copy of a trim.
bool needsNoTrim (const char* bytes) noexcept
{
    const auto length = std::strlen (bytes);
    const auto isPlain = [] (char c)
    {
        const auto u = static_cast<unsigned char> (c);
        return u > ' ' && u < 127;
    };

    return length == 0 || (isPlain (bytes[0]) && isPlain (bytes[length - 1]));
}
} // namespace

juce::String trimmedText (juce::String text)
{
    if (needsNoTrim (text.getCharPointer().getAddress()))
        return text;

    return text.trim();
}

SfzOpcodeText trimmedText (SfzOpcodeText text)
{
    if (text.isLasting() || needsNoTrim (text.toRawUTF8()))
        return text;

    return text.text().trim();
}

juce::String normaliseOpcodeName (const juce::String& name)
{
    auto trimmed = name.trim();

    // Nearly every name is already lower-case ASCII: skip the copy that toLowerCase always makes.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; (c >= 'A' && c <= 'Z') || c > 127)
            return trimmed.toLowerCase();

    return trimmed;
}

void SfzBlock::reserve (std::size_t numOpcodes)
{
    opcodes.reserve (numOpcodes);
    lastIndexByName.reserveOwnNames (numOpcodes);
}

void SfzBlock::addOpcode (juce::String name, SfzOpcodeText value, int opcodeLineNumber)
{
    name = normaliseOpcodeName (name);
    if (name.isEmpty())
        return;

    opcodes.push_back ({ std::move (name), trimmedText (std::move (value)), opcodeLineNumber });
    const auto& added = opcodes.back().name;
    lastIndexByName.setPosition (added, indexKey (added).size(), opcodes.size() - 1);
}

void SfzBlock::setOpcode (juce::String name, SfzOpcodeText value)
{
    name = normaliseOpcodeName (name);
    if (name.isEmpty())
        return;

    if (const auto found = lastIndexByName.find (indexKey (name)); found != lastIndexByName.end())
    {
        opcodes[found->second].value = trimmedText (std::move (value));
        return;
    }

    opcodes.push_back ({ std::move (name), trimmedText (std::move (value)), lineNumber });
    const auto& added = opcodes.back().name;
    lastIndexByName.addOwnName (added, indexKey (added).size(), opcodes.size() - 1);
}

void SfzBlock::setRegisteredOpcode (const SfzOpcodeIndex::RegisteredName& name, SfzOpcodeText value)
{
    if (name.id() == SfzOpcodeIndex::RegisteredName::none)
        setNormalisedOpcode (name.text(), std::move (value));
    else
        setRegisteredOpcode (name.id(), std::move (value));
}

void SfzBlock::appendRegisteredOpcode (const SfzOpcodeIndex::RegisteredName& name, SfzOpcodeText value)
{
    if (name.id() == SfzOpcodeIndex::RegisteredName::none)
    {
        setNormalisedOpcode (name.text(), std::move (value));
        return;
    }

    jassert (lastIndexByName.findRegistered (name.id()) == lastIndexByName.end());
    opcodes.push_back ({ registeredText (name.id()), trimmedText (std::move (value)), lineNumber });
    lastIndexByName.addRegisteredName (name.id(), opcodes.size() - 1);
}

void SfzBlock::appendRegisteredOpcodes (const RegisteredValue* values, std::size_t count)
{
    constexpr std::size_t maxAtOnce = 32;
    const auto unregistered = [] (const RegisteredValue& added)
    { return added.name->id() == SfzOpcodeIndex::RegisteredName::none; };

    if (count > maxAtOnce || std::any_of (values, values + count, unregistered))
    {
        for (std::size_t i = 0; i < count; ++i)
            appendRegisteredOpcode (*values[i].name, *values[i].value);
        return;
    }

    const auto first = opcodes.size();
    if (opcodes.capacity() < first + count)
        opcodes.reserve (std::max (first + count, 2 * opcodes.capacity()));

    std::array<std::uint32_t, maxAtOnce> ids;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& added = values[i];
        jassert (lastIndexByName.findRegistered (added.name->id()) == lastIndexByName.end());
        opcodes.push_back ({ registeredText (added.name->id()), trimmedText (*added.value), lineNumber });
        ids[i] = added.name->id();
    }

    lastIndexByName.addRegisteredNames (ids.data(), count, first);
}

void SfzBlock::setRegisteredOpcode (std::uint32_t id, SfzOpcodeText value)
{
    if (const auto found = lastIndexByName.findRegistered (id); found != lastIndexByName.end())
    {
        opcodes[found->second].value = trimmedText (std::move (value));
        return;
    }

    opcodes.push_back ({ registeredText (id), trimmedText (std::move (value)), lineNumber });
    lastIndexByName.addRegisteredName (id, opcodes.size() - 1);
}

void SfzBlock::setNormalisedOpcode (const juce::String& name, SfzOpcodeText value)
{
    jassert (name.isNotEmpty() && name == normaliseOpcodeName (name));

    const auto key = indexKey (name);
    if (const auto found = lastIndexByName.find (key); found != lastIndexByName.end())
    {
        opcodes[found->second].value = trimmedText (std::move (value));
        return;
    }

    appendAbsentOpcode (name, key.size(), std::move (value));
}

void SfzBlock::appendAbsentOpcode (const juce::String& name, std::size_t numBytes, SfzOpcodeText value)
{
    opcodes.push_back ({ name, trimmedText (std::move (value)), lineNumber });
    lastIndexByName.addOwnName (name, numBytes, opcodes.size() - 1);
}

void SfzBlock::setOpcode (const char* name, SfzOpcodeText value)
{
    const auto length = name != nullptr ? std::strlen (name) : 0;
    if (length == 0 || ! isPlainLowerCaseName (name, length))
    {
        setOpcode (juce::String (juce::CharPointer_UTF8 (name != nullptr ? name : "")), std::move (value));
        return;
    }

    if (const auto id = registeredCodeName ({ name, length }); id != SfzOpcodeIndex::RegisteredName::none)
    {
        setRegisteredOpcode (id, std::move (value));
        return;
    }

    if (const auto found = lastIndexByName.find (std::string_view (name, length)); found != lastIndexByName.end())
    {
        opcodes[found->second].value = trimmedText (std::move (value));
        return;
    }

    appendAbsentOpcode (sharedCodeText ({ name, length }), length, std::move (value));
}

void SfzBlock::setOpcode (const char* name, const char* word)
{
    const auto length = word != nullptr ? std::strlen (word) : 0;
    const auto trimmed = length == 0 || (static_cast<unsigned char> (word[0]) > ' ' &&
                                         static_cast<unsigned char> (word[length - 1]) > ' ');
    setOpcode (name, trimmed ? sharedCodeText ({ word != nullptr ? word : "", length })
                             : SfzOpcodeText (juce::String (juce::CharPointer_UTF8 (word))));
}

void SfzBlock::removeOpcode (const char* name)
{
    const auto length = name != nullptr ? std::strlen (name) : 0;
    if (length == 0 || ! isPlainLowerCaseName (name, length))
    {
        removeOpcode (juce::String (juce::CharPointer_UTF8 (name != nullptr ? name : "")));
        return;
    }

    const std::string_view doomed (name, length);
    if (findIndexEntry (doomed) == lastIndexByName.end())
        return;

    removeNamed (&doomed, 1);
}

void SfzBlock::removeOpcodes (std::initializer_list<const char*> names)
{
    // Names written in the code are nearly always plain. One scan of the opcodes finds what to remove:
    // cheaper than looking each name up, as the opcodes are read anyway and their names are short.
    constexpr std::size_t maxNames = 16;
    std::array<std::string_view, maxNames> doomed;
    std::size_t numDoomed = 0;
    auto needsStrings = names.size() > maxNames;

    for (const auto* name : names)
    {
        const auto length = name != nullptr && ! needsStrings ? std::strlen (name) : 0;
        if (length != 0 && ! isPlainLowerCaseName (name, length))
            needsStrings = true;
        else if (length != 0)
            doomed[numDoomed++] = { name, length };
    }

    if (needsStrings)
    {
        juce::StringArray all;
        for (const auto* name : names)
            if (name != nullptr)
                all.add (juce::String (juce::CharPointer_UTF8 (name)));

        removeOpcodes (all);
        return;
    }

    removeNamed (doomed.data(), numDoomed);
}

void SfzBlock::removeNamed (const std::string_view* doomed, std::size_t numDoomed)
{
    if (numDoomed == 0 || opcodes.empty())
        return;

    // A block that holds every name once (an index entry per opcode, as the writers make them) has each
    // doomed name at the one position its index gives: no opcode's name needs reading.
    constexpr std::size_t maxIndexed = 16;
    if (lastIndexByName.size() == opcodes.size() && numDoomed <= maxIndexed)
    {
        std::array<std::size_t, maxIndexed> positions;
        std::size_t numPositions = 0;
        for (std::size_t i = 0; i < numDoomed; ++i)
            if (const auto found = findIndexEntry (doomed[i]); found != lastIndexByName.end())
                positions[numPositions++] = found->second;

        if (numPositions == 0)
            return;

        const auto* first = opcodes.data();
        removeOpcodesWhere (
            [&positions, numPositions, first] (std::string_view, const SfzOpcode& opcode)
            {
                const auto position = static_cast<std::size_t> (&opcode - first);
                return std::find (positions.begin(), positions.begin() + numPositions, position) !=
                       positions.begin() + numPositions;
            },
            false);
        return;
    }

    // A block of registered names finds its names by number, cheaper than reading its opcodes; most
    // removals find nothing to remove.
    if (lastIndexByName.scansByNumber())
    {
        std::array<std::uint32_t, 8> ids;
        const auto numIds = std::min (numDoomed, ids.size());
        for (std::size_t i = 0; i < numIds; ++i)
            ids[i] = registeredCodeName (doomed[i]);

        // One scan of the index for up to eight names; the rest (none of the code's lists) one by one.
        const auto held = lastIndexByName.holdsAnyRegistered (ids.data(), numIds)
                          || std::any_of (doomed + numIds, doomed + numDoomed, [this] (std::string_view name)
                                          { return findIndexEntry (name) != lastIndexByName.end(); });
        if (! held)
            return;
    }

    // Compared byte by byte as C strings, so a name that differs in its first bytes (nearly all) costs
    // no length count and no call; a shorter name stops the comparison at its terminating zero.
    const auto isDoomed = [doomed, numDoomed] (std::string_view, const SfzOpcode& opcode)
    {
        const auto* name = opcode.name.getCharPointer().getAddress();
        for (std::size_t i = 0; i < numDoomed; ++i)
        {
            const auto& candidate = doomed[i];
            if (name[0] != candidate[0])
                continue;

            std::size_t k = 1;
            while (k < candidate.size() && name[k] == candidate[k])
                ++k;

            if (k == candidate.size() && name[k] == 0)
                return true;
        }
        return false;
    };

    removeOpcodesWhere (isDoomed, false);
}

void SfzBlock::removeOpcode (const juce::String& name)
{
    const auto normalised = normaliseOpcodeName (name);
    const auto doomed = indexKey (normalised);
    if (doomed.empty() || lastIndexByName.count (doomed) == 0)
        return;

    removeNamed (&doomed, 1);
}

void SfzBlock::removeOpcodes (const juce::StringArray& names)
{
    std::vector<juce::String> normalised;
    std::vector<std::string_view> doomed;
    normalised.reserve ((std::size_t) names.size());
    doomed.reserve ((std::size_t) names.size());

    for (const auto& name : names)
        if (auto text = normaliseOpcodeName (name); text.isNotEmpty())
            doomed.push_back (indexKey (normalised.emplace_back (std::move (text))));

    removeNamed (doomed.data(), doomed.size());
}

bool SfzBlock::hasOpcode (const juce::String& name) const
{
    return findLastOpcode (name) != nullptr;
}

juce::String SfzBlock::getLastOpcodeValue (const juce::String& name) const
{
    if (const auto* opcode = findLastOpcode (name))
        return opcode->value;

    return {};
}

bool SfzBlock::hasOpcode (const char* name) const
{
    return findLastOpcode (name) != nullptr;
}

juce::String SfzBlock::getLastOpcodeValue (const char* name) const
{
    if (const auto* opcode = findLastOpcode (name))
        return opcode->value;

    return {};
}

const SfzOpcode* SfzBlock::findLastOpcode (const juce::String& name) const
{
    const auto normalised = normaliseOpcodeName (name);
    const auto key = indexKey (normalised);
    if (key.empty())
        return nullptr;

    if (const auto found = lastIndexByName.find (key); found != lastIndexByName.end())
    {
        SfzOpcodeReads::note (key);
        return &opcodes[found->second];
    }

    return nullptr;
}

const SfzOpcode* SfzBlock::findLastOpcode (const char* name) const
{
    if (name == nullptr)
        return nullptr;

    const auto length = std::strlen (name);
    if (length == 0 || ! isPlainLowerCaseName (name, length))
        return findLastOpcode (juce::String (juce::CharPointer_UTF8 (name)));

    if (const auto found = findIndexEntry ({ name, length }); found != lastIndexByName.end())
    {
        SfzOpcodeReads::note (std::string_view (name, length));
        return &opcodes[found->second];
    }

    return nullptr;
}

const SfzOpcode* SfzBlock::findLastOpcode (const SfzOpcodeIndex::RegisteredName& name) const
{
    if (name.id() == SfzOpcodeIndex::RegisteredName::none)
        return findLastOpcode (name.text());

    if (const auto found = lastIndexByName.findRegistered (name.id()); found != lastIndexByName.end())
    {
        SfzOpcodeReads::note (utf8BytesOf (name.text()));
        return &opcodes[found->second];
    }

    return nullptr;
}

SfzOpcodeIndex::const_iterator SfzBlock::findIndexEntry (std::string_view plainName) const
{
    if (lastIndexByName.scansByNumber())
        if (const auto id = registeredCodeName (plainName); id != SfzOpcodeIndex::RegisteredName::none)
            return lastIndexByName.findRegistered (id);

    return lastIndexByName.find (plainName);
}

SfzDocument::SfzDocument (SfzDocument&& other) noexcept
    : sourceFile (std::move (other.sourceFile)), blocks (std::move (other.blocks)),
      otherPlayersLevelDb (other.otherPlayersLevelDb), includedFiles (std::move (other.includedFiles)),
      headComment (std::move (other.headComment)), unplayedOpcodeNames (std::move (other.unplayedOpcodeNames))
{
    other.blocks.clear();
    other.includedFiles.clear();
    other.headComment.clear();
    other.unplayedOpcodeNames.clear();
}

SfzDocument& SfzDocument::operator= (SfzDocument&& other) noexcept
{
    if (this != &other)
    {
        sourceFile = std::move (other.sourceFile);
        blocks = std::move (other.blocks);
        includedFiles = std::move (other.includedFiles);
        otherPlayersLevelDb = other.otherPlayersLevelDb;
        headComment = std::move (other.headComment);
        unplayedOpcodeNames = std::move (other.unplayedOpcodeNames);
        other.blocks.clear();
        other.includedFiles.clear();
        other.headComment.clear();
        other.unplayedOpcodeNames.clear();
    }

    return *this;
}

SfzBlock& SfzDocument::addBlock (SfzHeaderType type, int lineNumber)
{
    auto& block = blocks.emplace_back();
    block.type = type;
    block.lineNumber = lineNumber;
    return block;
}

SfzBlock& SfzDocument::insertBlock (std::size_t index, SfzHeaderType type, int lineNumber)
{
    const auto position = std::min (index, blocks.size());
    auto inserted = blocks.emplace (blocks.begin() + static_cast<std::ptrdiff_t> (position));
    inserted->type = type;
    inserted->lineNumber = lineNumber;
    return *inserted;
}

void SfzDocument::replaceBlocks (std::vector<SfzBlock> newBlocks)
{
    blocks = std::move (newBlocks);
}
} // namespace velmora::sfz
