#include "tests/ui/library/LibraryTableFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace velmora::ui::test
{
namespace
{
/** A scan the test holds back: each call records what it was given, waits until the gate opens (or its
    scan is cancelled) and returns the rows named by its call number, or throws. */
struct GatedScan
{
    struct Call
    {
        bool metadataLoaded = false;
        bool sawCancel = false;
    };

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<Call> calls;
    std::vector<std::vector<LibraryPatchRow>> results; // by call; the last one repeats
    int throwKind = 0;                                 // 1: a standard exception, 2: anything else

    std::vector<LibraryPatchRow> run (const library_settings::LibrarySettings& s, const std::function<bool()>& cancelled)
    {
        std::unique_lock lock (mutex);
        calls.push_back ({ s.metadataLoaded, false });
        const auto call = calls.size() - 1;
        changed.notify_all();
        while (! open)
        {
            if (cancelled())
            {
                calls[call].sawCancel = true;
                return {};
            }
            changed.wait_for (lock, std::chrono::milliseconds (2));
        }
        if (throwKind == 1)
            throw std::runtime_error ("disk on fire");
        if (throwKind == 2)
            throw 42;
        return results.empty() ? std::vector<LibraryPatchRow>{} : results[std::min (call, results.size() - 1)];
    }

    void close()
    {
        const std::lock_guard lock (mutex);
        open = false;
    }

    void release()
    {
        const std::lock_guard lock (mutex);
        open = true;
        changed.notify_all();
    }

    bool waitForCalls (size_t count)
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return calls.size() >= count; });
    }
};

struct LibraryBrowserTableThreaded : LibraryTableFixture
{
    std::shared_ptr<GatedScan> gate = std::make_shared<GatedScan>();
    int categoryReports = 0, scanStateReports = 0;

    LibraryBrowserTableThreaded()
    {
        table->setScanFunction ([g = gate] (const auto& s, bool, const auto& cancelled) { return g->run (s, cancelled); });
        table->onCategoriesChanged = [this] { ++categoryReports; };
        table->onScanStateChanged = [this] { ++scanStateReports; };
    }

    ~LibraryBrowserTableThreaded() override
    {
        gate->release();
        table.reset();
    }

    /** Pumps the message loop until the table has taken its scan over. */
    bool waitForPublication()
    {
        for (int i = 0; i < 1000 && table->isScanning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return ! table->isScanning();
    }

    static juce::StringArray names (const std::vector<LibraryPatchRow>& rows)
    {
        juce::StringArray result;
        for (const auto& r : rows)
            result.add (r.patchName);
        return result;
    }
};

TEST_F (LibraryBrowserTableThreaded, OfTwoQuickRefreshesOnlyTheSecondPublishes)
{
    gate->results = { { userRow ("first") }, { userRow ("second") } };
    table->refresh (false);
    ASSERT_TRUE (gate->waitForCalls (1));
    EXPECT_TRUE (table->isScanning());
    EXPECT_EQ (table->getTimerIntervalForTest(), 33);
    table->refresh (false);
    ASSERT_TRUE (gate->waitForCalls (2)) << "the first scan stops at its next poll";
    gate->release();
    ASSERT_TRUE (waitForPublication());

    EXPECT_TRUE (gate->calls[0].sawCancel);
    EXPECT_EQ (names (table->rows), juce::StringArray ("second"));
    EXPECT_EQ (names (table->visibleRows), juce::StringArray ("second"));
    EXPECT_TRUE (table->lastScanSucceeded);
    EXPECT_EQ (categoryReports, 1);
    EXPECT_EQ (scanStateReports, 3) << "two starts, one finish";
    EXPECT_FALSE (table->isTimerRunningForTest());
}

TEST_F (LibraryBrowserTableThreaded, APendingReloadSurvivesAPlainRefresh)
{
    table->refresh (true);
    ASSERT_TRUE (gate->waitForCalls (1));
    table->refresh (false);
    ASSERT_TRUE (gate->waitForCalls (2));
    gate->release();
    ASSERT_TRUE (waitForPublication());
    EXPECT_TRUE (gate->calls[0].metadataLoaded);
    EXPECT_TRUE (gate->calls[1].metadataLoaded) << "the second job still reloads";
    EXPECT_FALSE (table->isReloadMetadataPending());
    EXPECT_TRUE (table->settings.metadataLoaded) << "the loaded settings are adopted";
}

TEST_F (LibraryBrowserTableThreaded, ChangesMadeDuringAReloadingScanSurviveIt)
{
    gate->results = { { userRow ("c"), userRow ("a"), userRow ("d"), userRow ("b") } };
    table->settings.startupPatch = fileOf ("a");
    table->refresh (true);
    ASSERT_TRUE (gate->waitForCalls (1));

    table->settings.startupPatch = fileOf ("b");
    table->settings.manualOrder = { "/b.sfz", "/a.sfz", "/b.sfz" };
    table->settings.singleClickLoad = true;
    gate->release();
    ASSERT_TRUE (waitForPublication());

    EXPECT_EQ (table->settings.startupPatch, fileOf ("b"));
    EXPECT_EQ (table->settings.manualOrder, (std::vector<juce::String>{ "/b.sfz", "/a.sfz", "/b.sfz" }));
    EXPECT_TRUE (table->settings.singleClickLoad);
    EXPECT_TRUE (table->settings.metadataLoaded);
    // Listed keys first (a repeated key at its first place), the rest after them in scan order.
    EXPECT_EQ (names (table->rows), juce::StringArray ({ "b", "a", "c", "d" }));
    for (size_t i = 0; i < table->rows.size(); ++i)
        EXPECT_EQ (table->rows[i].index, (int) i + 1);
}

TEST_F (LibraryBrowserTableThreaded, AVanishedCategoryFilterFallsBackUnlessUncategorisedOnly)
{
    for (const auto uncategorised : { false, true })
    {
        gate->close();
        gate->results = { { userRow ("a", "Keys") } };
        table->categoryFilter = "Gone";
        table->uncategorisedOnly = uncategorised;
        table->refresh (false);
        ASSERT_TRUE (gate->waitForCalls (uncategorised ? 2 : 1));
        gate->release();
        ASSERT_TRUE (waitForPublication());
        EXPECT_EQ (table->categoryFilter, uncategorised ? "Gone" : "") << uncategorised;
    }
}

TEST_F (LibraryBrowserTableThreaded, AThrowingScanLeavesNoRowsAndItsText)
{
    for (const auto kind : { 1, 2 })
    {
        gate->close();
        gate->throwKind = kind;
        setRows ({ userRow ("old") });
        table->refresh (true);
        ASSERT_TRUE (gate->waitForCalls ((size_t) kind));
        gate->release();
        ASSERT_TRUE (waitForPublication()) << kind;
        EXPECT_TRUE (table->rows.empty()) << kind;
        EXPECT_EQ (table->getScanMessage(), "Could not read library.") << kind;
        EXPECT_FALSE (table->lastScanSucceeded) << kind;
        EXPECT_TRUE (table->isReloadMetadataPending()) << kind;
        EXPECT_FALSE (table->settings.metadataLoaded) << "the loaded settings are dropped";
        EXPECT_EQ (table->getEmptyMessage(), "Could not read library.");
    }
}

TEST_F (LibraryBrowserTableThreaded, AResultWaitsForADragAndItsDropAnimation)
{
    setRows ({ userRow ("a"), userRow ("b"), userRow ("c") });
    gate->results = { { userRow ("new") } };
    table->refresh (false);
    ASSERT_TRUE (gate->waitForCalls (1));

    mouse.press (*table, rowCentre (2), SyntheticMouse::command);
    mouse.drag (rowCentre (0).translated (0, -10.0f));
    ASSERT_TRUE (table->getReorder().isDragging());
    gate->release();
    const auto state = table->getScanState();
    for (int i = 0; i < 1000; ++i)
    {
        {
            const std::lock_guard lock (state->mutex);
            if (state->completedGeneration == state->generation.load())
                break;
        }
        juce::Thread::sleep (2);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (table->isScanning()) << "not while dragging";
    EXPECT_EQ (table->getTimerIntervalForTest(), 16);

    mouse.release (rowCentre (0).translated (0, -10.0f));
    EXPECT_EQ (names (table->rows), juce::StringArray ({ "c", "a", "b" }));
    EXPECT_TRUE (table->isScanning()) << "not during the drop animation";
    ASSERT_TRUE (waitForPublication());
    EXPECT_EQ (names (table->rows), juce::StringArray ("new"));
}

TEST_F (LibraryBrowserTableThreaded, ARefreshScansTheLibraryFolderInTheBackground)
{
    temp.writeText ("L/beta.sfz", "// Velmora: Drums\n<region> sample=k.wav\n");
    temp.writeText ("L/Keys/Alpha.sfz", "<region> sample=a.wav\n");
    table = std::make_unique<LibraryBrowserTable>(); // the model's own scan
    table->settings.path = user;
    table->setSize (800, 400);
    table->refresh (true);
    EXPECT_TRUE (table->isScanning());
    ASSERT_TRUE (waitForPublication());
    EXPECT_TRUE (table->lastScanSucceeded);
    ASSERT_EQ (names (table->visibleRows), juce::StringArray ({ "Alpha", "beta" }));
    EXPECT_EQ (table->visibleRows[0].displayPath, "/Keys/Alpha.sfz");
    EXPECT_EQ (table->visibleRows[1].type, "Drums");
    EXPECT_EQ (table->visibleRows[1].index, 2);
}

TEST_F (LibraryBrowserTableThreaded, ATableDestroyedMidScanPublishesNothing)
{
    gate->results = { { userRow ("a") } };
    table->refresh (false);
    ASSERT_TRUE (gate->waitForCalls (1));
    const auto state = table->getScanState();
    table.reset();

    // The job sees the destructor's generation at its next poll and stores nothing.
    for (int i = 0; i < 1000; ++i)
    {
        {
            const std::lock_guard lock (gate->mutex);
            if (gate->calls[0].sawCancel)
                break;
        }
        juce::Thread::sleep (2);
    }
    const std::lock_guard lock (state->mutex);
    EXPECT_TRUE (gate->calls[0].sawCancel);
    EXPECT_EQ (state->completedGeneration, 0u);
    EXPECT_TRUE (state->rows.empty());
}
} // namespace
} // namespace velmora::ui::test
