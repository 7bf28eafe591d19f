#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::sfz
{
/** Points the "sample" opcodes of regions whose files are missing at files of the same name found in a
    folder the user chose. Runs on loader threads, several at once. The audio file names found under a
    folder are kept in a process-wide index per folder (never trimmed) that later loads reuse until a
    folder in the tree changes; concurrent loads of one folder scan it once. Locks a cache mutex briefly
    and the folder's own mutex, never both at once and never while scanning; allocates freely. */
class SfzSamplePathRelocator
{
public:
    /** Rewrites, in place, the last "sample" opcode of each region whose sample cannot be found with the
        absolute path of a file found under searchFolder. The document's sourceFile must be set. Does
        nothing when the document has no blocks or searchFolder is not an existing folder. */
    static void relocateMissingSamples (SfzDocument& document, const juce::File& searchFolder);

    /** Where a search for the missing samples is best begun: the deepest folder that exists on the path
        of the first missing sample, unless that lies above the instrument's own folder (a path from
        another machine), in which case the instrument's folder. None when no sample is missing or the
        document has no sourceFile. Reads the file system; any thread. */
    static juce::File searchStartFolder (const SfzDocument& document);

    /** Observation points for tests, both called on the relocating thread. onBuildStarted: a thread is
        about to scan the folder (no lock held; an exception thrown here leaves the relocation as a scan
        failure would). onWaitingForBuild: a thread is about to wait for another thread's scan of the
        folder (called with that folder's lock held, so it must not call the relocator). */
    struct TestHooks
    {
        std::function<void (const juce::File& searchFolder)> onBuildStarted;
        std::function<void (const juce::File& searchFolder)> onWaitingForBuild;
    };

    /** Replaces the hooks for relocations that start afterwards; pass {} to remove them. */
    static void setTestHooks (TestHooks hooks);
};
} // namespace velmora::sfz
