#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velmora::sfz
{
/** Which opcode names the readers of a load used: while a Recording lives on a thread, every name a
    block lookup finds there (SfzBlock::findLastOpcode and the calls built on it) and every name a
    reader that walks a block's opcodes or copies them into tables of its own accepts (note). The load
    compares the document's names with it to tell the user what the program does not play, so the
    readers' own tables decide, not a list kept beside them.

    A Recording belongs to the thread that made it; recordings nest, the innermost one records. A thread
    without one records nothing, at the cost of one thread-local read per lookup. It allocates, so never
    on the audio thread. */
class SfzOpcodeReads
{
public:
    class Recording
    {
    public:
        Recording();
        ~Recording();

        Recording (const Recording&) = delete;
        Recording& operator= (const Recording&) = delete;

        /** True when some reader used the name (normalised, as blocks hold it) while this recording lived. */
        bool wasRead (std::string_view name) const;

    private:
        friend class SfzOpcodeReads;

        struct Hash
        {
            using is_transparent = void;
            std::size_t operator() (std::string_view text) const noexcept
            {
                return std::hash<std::string_view>{}(text);
            }
        };

        /** A name recorded from the same text as last time at this slot: the readers look the same few
            names up from the same texts over and over (a block's stored name, a literal in the code). */
        struct Recent
        {
            const char* text = nullptr;
            const std::string* recorded = nullptr;
        };

        std::unordered_set<std::string, Hash, std::equal_to<>> names; // a node's element never moves
        std::array<Recent, 64> recent{};
        Recording* outer;
    };

    /** True when the calling thread has a Recording: a reader may skip work that only serves one. */
    static bool isRecording() noexcept;

    /** Records that a reader used the name, when the calling thread has a Recording. */
    static void note (const juce::String& name);
    static void note (std::string_view name);
};
} // namespace velmora::sfz
