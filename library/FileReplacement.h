#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::library
{
/** Replaces a file with new content as a whole, or not at all: the content goes to a temporary file
    beside the target, which replaces the target only when every byte was written and flushed. JUCE's
    own replaceWithText moves a partly written temporary file over the target when the disk fills up,
    and its move deletes whatever lies at the target first, a device node or a folder included.

    What is replaced: a symbolic link is followed (through a chain of links) and the file it names is
    replaced, so the link stays a link. A target that exists but is not a regular file (a folder, FIFO,
    socket or device) or that is read-only is refused and left as it is, as is a target whose folder
    does not exist. The replacement keeps the replaced file's permission bits. Any thread; does file I/O. */
struct FileReplacement
{
    /** Where the temporary file lies while it is written. */
    enum class Temporary
    {
        visible, // "name_temp123.ext"
        hidden   // ".name_temp123.ext"
    };

    /** How the temporary file is written. */
    enum class Writing
    {
        synced,  // buffered, then flushed to disk
        unsynced // unbuffered, so every write reports its own failure, and never synced to disk (many
                 // files copied in a row: a sync costs milliseconds per file)
    };

    /** The file a replacement of target writes: target itself or, for a symbolic link, the file at the
        end of its chain of links (relative links read against the link's folder). */
    static juce::File resolveTarget (const juce::File& target);

    /** Whether target may be replaced: ok for a regular file that may be written and for a missing file
        in an existing folder; otherwise failed with a one-line reason that names the path. */
    static juce::Result checkTarget (const juce::File& target);

    /** Runs write on a stream into the temporary file; the target is replaced when write returned true
        and the stream reports no failure. Failed, with the target as it was, otherwise. */
    static juce::Result replace (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                                 Temporary temporary = Temporary::visible, Writing writing = Writing::synced);

    /** Removes from the folder the hidden temporary files of replacements that a killed process left
        (".NAME_tempXXXX.sfz" and ".NAME_tempXXXX.wav", as replace names them): only regular files of that
        pattern last written before this process started, and none a running replacement holds (each
        holds a shared lock on its temporary file until it is renamed). How many it removed. */
    static int removeKilledTemporaries (const juce::File& folder);

    /** The text as UTF-8 without a byte order mark, with every line end written as lineEnd. */
    static juce::Result replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd,
                                         Temporary temporary = Temporary::visible);
};

/** Writes into a stream it does not own: for writers that take ownership of their stream (JUCE's audio
    format writers) when the stream is replace's. */
class BorrowedOutputStream : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& target) : stream (target) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};
} // namespace velmora::library
