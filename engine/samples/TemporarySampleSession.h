#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::engine
{
/** The folder in which a process's sampler engines keep the sample copies their edits write. Every
    owner that asks for the same root shares one session; the last owner to let go deletes the folder
    with everything in it, on its own thread. Made only by acquire(), which any thread may call (it
    takes a process-wide lock); the folder itself is created by whoever first writes into it. */
class TemporarySampleSession
{
public:
    /** The live session of the root (full path, compared case-sensitively), or a new one whose folder
        is the root's child named by a new UUID (32 hex digits). */
    static std::shared_ptr<TemporarySampleSession> acquire (const juce::File& root);

    /** Deletes the folder recursively, but only when it lies strictly inside the root it was made for:
        a session made from an unresolved (empty) root never deletes anything. */
    ~TemporarySampleSession();

    TemporarySampleSession (const TemporarySampleSession&) = delete;
    TemporarySampleSession& operator= (const TemporarySampleSession&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

    /** How many roots acquire() has seen in this process, live or expired (for inspection). */
    static size_t getNumKnownRoots();

private:
    TemporarySampleSession (juce::File rootFolder, juce::File sessionFolder);

    const juce::File root;
    const juce::File folder;
};
} // namespace velmora::engine
