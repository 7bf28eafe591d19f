#pragma once

#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzOpcodeText.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
/** The kind of an SFZ header. Stored as an int; any header word other than the four below reads
    as unknown (the block keeps its original word in SfzBlock::headerWord). */
enum class SfzHeaderType : int
{
    unknown = 0,
    control = 1,
    global = 2,
    group = 3,
    region = 4
};

/** One opcode: a trimmed lower-case name, a trimmed value and the 1-based source line. */
struct SfzOpcode
{
    SfzOpcodeText name;
    SfzOpcodeText value;
    int lineNumber = 0;
};

/** One header with its opcodes in file order. A repeated name stays in the list; the last occurrence
    is the effective one and is what lastIndexByName points at. Plain value, no locks; edit opcodes
    only through the member functions so the index stays valid. */
struct SfzBlock
{
    SfzHeaderType type = SfzHeaderType::unknown;
    int lineNumber = 0;
    std::vector<SfzOpcode> opcodes;
    SfzOpcodeIndex lastIndexByName;

    /** For an unknown block read from text: the header word as written ("master", "curve", ...),
        lower-cased, so the writer can give the block back under its own header. Empty for blocks
        built in memory; those are written as "unknown". */
    juce::String headerWord;

    /** The file the header was written in: 0 the document's own file, n its n-th included file. */
    int sourceFileIndex = 0;

    /** Makes room for this many opcodes and index names, for a writer that knows roughly how many it is
        about to set: the opcodes and the index then grow without reallocating on the way. */
    void reserve (std::size_t numOpcodes);

    /** Appends the opcode (name trimmed and lower-cased, value trimmed); an empty name does nothing. */
    void addOpcode (juce::String name, SfzOpcodeText value, int lineNumber);

    /** Replaces the value of the last occurrence, or appends with the block's own line number. */
    void setOpcode (juce::String name, SfzOpcodeText value);

    /** setOpcode for a name already in the normal form (trimmed, lower case, not empty): the name is
        taken as it is and shared, so a writer holding its names in statics allocates none per opcode. */
    void setNormalisedOpcode (const juce::String& name, SfzOpcodeText value);

    /** setOpcode for a registered name: no text is compared or hashed, and the entry costs the index
        no copy of the name. */
    void setRegisteredOpcode (const SfzOpcodeIndex::RegisteredName& name, SfzOpcodeText value);

    /** Appends an opcode of a registered name the caller knows the block does not hold (it has just
        removed every name of a family, say), without looking for it. */
    void appendRegisteredOpcode (const SfzOpcodeIndex::RegisteredName& name, SfzOpcodeText value);

    /** A registered name and the value to give it. */
    struct RegisteredValue
    {
        const SfzOpcodeIndex::RegisteredName* name = nullptr;
        const SfzOpcodeText* value = nullptr;
    };

    /** appendRegisteredOpcode for several names at once, in order, none of them held by the block nor
        given twice: the opcodes and the index grow in one step. */
    void appendRegisteredOpcodes (const RegisteredValue* values, std::size_t count);

    /** The same for a name written in the code: one already in the normal form is looked up without
        building a juce::String, and is registered (once per thread) the first time it is set. */
    void setOpcode (const char* name, SfzOpcodeText value);

    /** The same for a value that is a word written in the code: its text is shared as the name's is. */
    void setOpcode (const char* name, const char* word);

    /** Removes every occurrence of the name (or names) in one pass. The overloads for names written in
        the code look them up without building strings, so removing absent names allocates nothing. */
    void removeOpcode (const juce::String& name);
    void removeOpcode (const char* name);
    void removeOpcodes (const juce::StringArray& names);
    void removeOpcodes (std::initializer_list<const char*> names);

    /** Removes, in one pass, every opcode whose name the predicate accepts. The predicate is called with
        each name's UTF-8 bytes (std::string_view) and must answer alike for every occurrence of a name. */
    template <typename Predicate>
    void removeOpcodesIf (Predicate&& isDoomed);

    /** A predicate's answers per registered name, kept by a caller that asks the same question of many
        blocks (one per thread: it is not locked). */
    class RegisteredNameAnswers
    {
    public:
        template <typename Ask>
        bool get (std::uint32_t id, Ask&& ask)
        {
            if (id >= answers.size())
                answers.resize (static_cast<std::size_t> (id) + 1, unknown);

            auto& answer = answers[id];
            if (answer == unknown)
                answer = ask() ? yes : no;

            return answer == yes;
        }

        /** False when the index (of registered names alone) surely holds no name the predicate accepts,
            without reading its entries: every registered name is asked once, and the numbers of those
            accepted are kept as bits to hold against the index's. True when it may hold one. */
        template <typename Predicate>
        bool mayAcceptAny (const SfzOpcodeIndex& index, Predicate&& accepts)
        {
            for (const auto count = SfzOpcodeIndex::registeredCount(); asked < count; ++asked)
                if (get (asked, [&accepts, this] { return accepts (SfzOpcodeIndex::registeredName (asked).bytes()); }))
                    accepted.add (asked);

            return index.mayHoldAnyRegistered (accepted);
        }

    private:
        enum : std::int8_t
        {
            unknown,
            no,
            yes
        };
        std::vector<std::int8_t> answers;
        std::uint32_t asked = 0;             // every registered number below this has its answer
        SfzOpcodeIndex::RegisteredBits accepted; // the bits of the numbers answered yes below `asked`
    };

    /** removeOpcodesIf for a predicate that depends on the name alone and always answers a name alike: a
        block of registered names takes the answers for its names from (and adds them to) `answers`, so
        each name is judged once for all the blocks asked. */
    template <typename Predicate>
    void removeOpcodesIf (Predicate&& isDoomed, RegisteredNameAnswers& answers);

    bool hasOpcode (const juce::String& name) const;
    bool hasOpcode (const char* name) const;

    /** The value of the last occurrence, or an empty string when absent. */
    juce::String getLastOpcodeValue (const juce::String& name) const;
    juce::String getLastOpcodeValue (const char* name) const;

    /** The last occurrence of the name, or null. Valid until the block's opcodes change. The overload
        for a C string (a name written in the code) looks it up without building a juce::String. */
    const SfzOpcode* findLastOpcode (const juce::String& name) const;
    const SfzOpcode* findLastOpcode (const char* name) const;
    const SfzOpcode* findLastOpcode (const SfzOpcodeIndex::RegisteredName& name) const;

private:
    /** Appends a name in the normal form that the block has just been found not to hold. */
    void appendAbsentOpcode (const juce::String& name, std::size_t numBytes, SfzOpcodeText value);

    /** The index entry of a name written in the code (plain lower case, not empty). */
    SfzOpcodeIndex::const_iterator findIndexEntry (std::string_view plainName) const;

    /** setRegisteredOpcode by the registered name's number. */
    void setRegisteredOpcode (std::uint32_t id, SfzOpcodeText value);

    /** removeOpcodesIf with a predicate of (name bytes, opcode); the bytes are empty unless asked for. The
        predicate is asked of each opcode at its own place, before any opcode after it has moved. */
    template <typename Predicate>
    void removeOpcodesWhere (Predicate&& isDoomed, bool needsNameBytes);

    /** Removes every occurrence of the names (normalised UTF-8 bytes, none empty) in one scan. */
    void removeNamed (const std::string_view* doomed, std::size_t numDoomed);

    /** Old position to new for removeOpcodesIf: on the stack for a block of ordinary size. */
    class PositionMap
    {
    public:
        explicit PositionMap (std::size_t size)
        {
            if (size > local.size())
                spill.resize (size);
        }

        std::uint32_t* data() noexcept { return spill.empty() ? local.data() : spill.data(); }
        std::uint32_t& operator[] (std::size_t i) noexcept { return data()[i]; }

    private:
        std::array<std::uint32_t, 256> local;
        std::vector<std::uint32_t> spill;
    };
};

template <typename Predicate>
void SfzBlock::removeOpcodesIf (Predicate&& isDoomed)
{
    // Every occurrence of a name answers alike, so a block of registered names whose index holds none
    // the predicate accepts is left without reading its opcodes (the index's names are at hand).
    if (lastIndexByName.scansByNumber() &&
        ! lastIndexByName.anyName ([&isDoomed] (std::string_view name) { return isDoomed (name); }))
        return;

    removeOpcodesWhere ([&isDoomed] (std::string_view name, const SfzOpcode&) { return isDoomed (name); }, true);
}

template <typename Predicate>
void SfzBlock::removeOpcodesIf (Predicate&& isDoomed, RegisteredNameAnswers& answers)
{
    if (! lastIndexByName.scansByNumber())
    {
        removeOpcodesIf (isDoomed);
        return;
    }

    if (! answers.mayAcceptAny (lastIndexByName, isDoomed))
        return;

    const auto doomed = [&isDoomed, &answers] (std::uint32_t id, std::string_view name)
    { return answers.get (id, [&isDoomed, name] { return isDoomed (name); }); };
    if (! lastIndexByName.anyRegisteredName (doomed))
        return;

    removeOpcodesWhere ([&isDoomed] (std::string_view name, const SfzOpcode&) { return isDoomed (name); }, true);
}

template <typename Predicate>
void SfzBlock::removeOpcodesWhere (Predicate&& isDoomed, bool needsNameBytes)
{
    // One compaction pass with a write cursor: surviving opcodes keep their order, and the index learns
    // every opcode's new position at once (a name whose last occurrence goes, goes with it, as every
    // occurrence of it does). Nothing moves before the first doomed opcode, and most calls find none.
    const auto doomed = [&] (const SfzOpcode& opcode)
    { return isDoomed (needsNameBytes ? utf8BytesOf (opcode.name) : std::string_view(), opcode); };

    std::size_t write = 0;
    while (write < opcodes.size() && ! doomed (opcodes[write]))
        ++write;

    if (write == opcodes.size())
        return;

    PositionMap newPositionOf (opcodes.size());
    for (std::size_t i = 0; i < write; ++i)
        newPositionOf[i] = static_cast<std::uint32_t> (i);

    for (std::size_t read = write; read < opcodes.size(); ++read)
    {
        if (doomed (opcodes[read]))
        {
            newPositionOf[read] = SfzOpcodeIndex::removedPosition;
            continue;
        }

        newPositionOf[read] = static_cast<std::uint32_t> (write);
        if (write != read)
            opcodes[write] = std::move (opcodes[read]);

        ++write;
    }

    const auto before = opcodes.size();
    opcodes.resize (write);
    lastIndexByName.remapPositions (newPositionOf.data(), before);
}

/** An SFZ file in memory: its source file and its blocks in file order. */
struct SfzDocument
{
    juce::File sourceFile;
    std::vector<SfzBlock> blocks;
    /** Set by the load of a file written for other players (it lacks this program's header comment):
        the program's own level for its mode (in dB), applied once to every region. Unset for this
        program's own files (a save unsets it), imports, new instruments and documents no load has read. */
    std::optional<double> otherPlayersLevelDb;

    /** The file was written for other players: it plays as the SFZ format layers its headers, and what
        it leaves unstated plays as the format defines it, such as the loop a sample file stores. */
    bool isWrittenForOtherPlayers() const noexcept { return otherPlayersLevelDb.has_value(); }

    /** The files "#include" lines brought text from, each once in the order first included; empty for a
        document read from one file. A save writes all of it into one file and none of these. */
    juce::Array<juce::File> includedFiles;

    /** The comment lines the file opens with (its credits and licence), as readHeadComment gives them;
        a save writes them under its own header line, so they stay at the head of the file. */
    juce::String headComment;

    /** The opcode names no reader used when the document was loaded (labels such as "label_cc7", opcodes
        this program does not play), sorted. A save writes them back on the headers that state them;
        empty for documents no load has read. */
    juce::StringArray unplayedOpcodeNames;

    SfzDocument() = default;
    SfzDocument (const SfzDocument&) = default;
    SfzDocument& operator= (const SfzDocument&) = default;
    SfzDocument (SfzDocument&& other) noexcept;
    SfzDocument& operator= (SfzDocument&& other) noexcept;

    /** Appends an empty block. The reference is valid only until blocks changes again. */
    SfzBlock& addBlock (SfzHeaderType type, int lineNumber);

    /** Inserts an empty block at min (index, size). The reference is valid only until blocks changes. */
    SfzBlock& insertBlock (std::size_t index, SfzHeaderType type, int lineNumber);

    /** Replaces all blocks; sourceFile is kept. */
    void replaceBlocks (std::vector<SfzBlock> newBlocks);
};

/** text.trim(), cheaper for text that needs no trimming (no blank or control character at either end). */
juce::String trimmedText (juce::String text);

/** The same for an opcode's text: one that needs no trimming is handed back as it is, lasting or not. */
SfzOpcodeText trimmedText (SfzOpcodeText text);

/** The name form every block operation uses: trimmed, then lower-cased. */
juce::String normaliseOpcodeName (const juce::String& name);

} // namespace velmora::sfz
