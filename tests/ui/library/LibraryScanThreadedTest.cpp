/*
 * Checks that library scans may run at the same time and that a scan can be cancelled from another
 * thread. One test compares four parallel scans with a result taken beforehand on a single thread;
 * the other holds a scan inside its first poll until the main thread has raised a counter. In
 * both, the threads are joined before their results are read.
 */
#include "ui/library/LibraryBrowserModel.h"

#include "tests/support/LibraryTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::ui
{
namespace
{
using library_settings::LibrarySettings;

struct ScannedLibrary
{
    test::LibraryTree tree;
    LibrarySettings settings;

    ScannedLibrary()
    {
        for (int i = 0; i < 20; ++i)
            tree.sfz ("L/Bank/p" + juce::String (i) + ".sfz",
                      "// Velmora: Tone\n<group> sample=s" + juce::String (i % 3) + ".wav <region> <region>");
        for (int i = 0; i < 3; ++i)
            tree.sample ("L/Bank/s" + juce::String (i) + ".wav", 1000 * (size_t) (i + 1));
        tree.archive ("L/Lib.sfzlib", { { "a.sfz", "<region>" }, { "b.sfz", "<region>" } },
                      { { "a.sfz", "Pads", "Tone", 3, 2, 0.5 } });
        settings.path = tree.file ("L");
        // Puts p7 and the uncatalogued archive entry b ahead of the rest, so the stored order and
        // both kinds of archive entry take part in each scan.
        settings.manualOrder = { "/Bank/p7.sfz", "/Lib.sfzlib/b.sfz" };
    }
};

// Turns the rows into text with one line per row, so that a difference between scans shows up
// readably in the failure message.
juce::String describe (const std::vector<LibraryPatchRow>& rows)
{
    juce::String text;
    for (const auto& r : rows)
        text << r.index << " " << r.patchName << " " << r.type << " " << r.category << " " << r.regions << " "
             << r.samples << " " << r.sizeMb << "\n";
    return text;
}

// Scans run on pool threads while others may run: the archive cache and the file access are shared.
TEST (LibraryScanThreaded, ConcurrentScansOfOneLibraryAgree)
{
    const ScannedLibrary library;
    const auto expected = describe (LibraryBrowserModel::scan (library.settings, true, {}));
    // Guards against scans that agree because they are all empty.
    ASSERT_TRUE (expected.startsWith ("1 p7 Tone")) << expected;

    // Sized before the threads start: each thread writes to its own element by reference, so the
    // vector must not grow while they run.
    std::vector<juce::String> results (4);
    std::vector<std::thread> threads;

    for (auto& result : results)
        threads.emplace_back ([&library, &result] { result = describe (LibraryBrowserModel::scan (library.settings, true, {})); });

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
        EXPECT_EQ (result, expected);
}

// The owner's generation counter, bumped on another thread while the scan runs, ends it empty. The
// first poll waits for the bump, so the scan cannot finish first.
TEST (LibraryScanThreaded, AGenerationBumpedElsewhereCancels)
{
    const ScannedLibrary library;
    std::atomic<std::uint64_t> generation{ 1 };
    std::mutex mutex;
    std::condition_variable changed;
    bool polled = false, bumped = false;
    int polls = 0;

    // Starts with one row, so an empty vector at the end proves that the scan's result was
    // assigned.
    std::vector<LibraryPatchRow> rows{ LibraryPatchRow{} };
    std::thread worker ([&]
    {
        // Read before the scan starts. The main thread bumps the counter only after the first
        // poll, so this is the old value, 1.
        const auto mine = generation.load();
        rows = LibraryBrowserModel::scan (library.settings, true, [&]
        {
            if (polls++ == 0)
            {
                std::unique_lock lock (mutex);
                polled = true;
                changed.notify_all();
                // Waiting releases the mutex, which lets the main thread take it and bump the
                // counter.
                changed.wait (lock, [&] { return bumped; });
            }
            return generation.load() != mine;
        });
    });

    {
        std::unique_lock lock (mutex);
        // The predicate also covers a worker that polled and notified before this wait began.
        changed.wait (lock, [&] { return polled; });
        ++generation;
        bumped = true;
    }
    changed.notify_all();
    worker.join();

    EXPECT_TRUE (rows.empty());
    // The scan must stop at the first true answer and not poll again.
    EXPECT_EQ (polls, 1);
}
} // namespace
} // namespace velmora::ui
