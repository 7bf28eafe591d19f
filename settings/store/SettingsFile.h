#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** What every settings XML file of the program shares: reading it guarded, replacing it whole, keeping a
    damaged one aside before a save replaces it, and the lock that keeps two instances from interleaving
    a read and a write. Free functions, no state; the stores call them on the message thread. */
namespace velmora::settings_file
{
/** The root of settings text when it is a document whose root is named rootTag (ignoring case); null
    for text that does not parse, declares a document type or entities, nests too deep, or has another
    root. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const juce::String& rootTag);

/** The attribute's whole value as a decimal integer (blanks around it allowed, an optional sign), or
    fallback when it is missing or is no such number ("abc", "12px", "1.5"): a value the user mistyped
    takes the setting's default, not 0. */
int readInteger (const juce::XmlElement& element, const char* name, int fallback);

/** The attribute's whole value as a finite decimal number ("1.5", "-3", "2e3"), or fallback when it is
    missing or is no such number. */
double readNumber (const juce::XmlElement& element, const char* name, double fallback);

/** What a settings file holds. */
struct Contents
{
    enum class State
    {
        missing, // nothing, or a folder, at the path
        valid,   // root is the file's root
        damaged  // unreadable, larger than a settings file gets, or not a document of the root's name
    };

    State state = State::missing;
    std::unique_ptr<juce::XmlElement> root; // set only when valid
};

Contents read (const juce::File& file, const juce::String& rootTag);

/** Writes the root in JUCE's default text format (declaration, two-space indent, attributes wrapped past
    60 characters, CR LF) and replaces the file only when every byte was written. */
bool write (const juce::File& file, const juce::XmlElement& root);

/** Moves a damaged file aside as "<name>.corrupt" (a timestamped name when that exists) and logs it, so
    the save that replaces it does not silently lose what it held. False, logged, when it cannot. */
bool moveAside (const juce::File& file, juce::File* keptAs = nullptr);

/** Moves the file aside (moveAside) when it is there but damaged for rootTag, under its lock, and
    returns what to tell the user: the file, where it was kept and whatIsReset ("every setting", say).
    Empty when the file reads or is missing. */
juce::String setAsideIfDamaged (const juce::File& file, const juce::String& rootTag, const juce::String& whatIsReset);

/** How many damaged copies of one settings file are kept; moveAside removes older ones. */
constexpr int maxCorruptCopies = 5;

/** Removes the file's damaged copies ("<name>.corrupt", "<name>.corrupt-<time>") but the newest
    maxCorruptCopies, by when they were set aside. */
void removeOldCopies (const juce::File& file);

/** The file that ScopedLock locks for a settings file: a hidden one beside it, one per settings file. */
juce::File lockFile (const juce::File& file);

/** Held from a save's read to its write of one file: an flock on its lockFile() (waiting at most 5 s;
    without it the write still goes, whole) plus a mutex, as the flock is not waited for between threads
    of one process that share it. */
class ScopedLock
{
public:
    explicit ScopedLock (const juce::File& file);
    ~ScopedLock();

    ScopedLock (const ScopedLock&) = delete;
    ScopedLock& operator= (const ScopedLock&) = delete;

private:
    std::scoped_lock<std::mutex> guard;
    int descriptor = -1;
};
} // namespace velmora::settings_file
