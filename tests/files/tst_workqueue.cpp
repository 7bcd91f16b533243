// The work queue that the batch, the gallery and the timelapse run on: reports
// in item order as items finish, tries an item that ran out of memory once
// more alone at the end, and goes on with fewer threads, down to none, when the
// system refuses them. The ThreadSanitizer build runs this test too.

#include "files/inputfile.h"
#include "files/workqueue.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the queue did with each item, as the tasks and the hooks saw it.
struct Record
{
    std::mutex mutex;
    std::vector<int> tries;             // per item
    std::vector<int> reported;          // items in the order ready saw them
    std::vector<bool> reportedHungry;   // ready's outOfMemory, in the same order
    std::vector<bool> finishedAtReport; // whether the item's result was there
    std::vector<char> result;           // per item: 1 once its task finished
    std::set<std::thread::id> threads;  // the threads that ran tasks
    bool readyOffCallingThread = false;

    explicit Record(int count) : tries(size_t(count)), result(size_t(count), 0) {}
};

WorkQueueTasks recordingTasks(Record &record, std::function<WorkOutcome(int, int)> work)
{
    const std::thread::id caller = std::this_thread::get_id();
    WorkQueueTasks tasks;
    tasks.run = [&record, work](int item) {
        int attempt;
        {
            const std::lock_guard<std::mutex> lock(record.mutex);
            attempt = ++record.tries[size_t(item)];
            record.threads.insert(std::this_thread::get_id());
        }
        const WorkOutcome outcome = work(item, attempt);
        record.result[size_t(item)] = 1; // the item's own slot
        return outcome;
    };
    tasks.ready = [&record, caller](int item, bool outOfMemory) {
        record.reported.push_back(item);
        record.reportedHungry.push_back(outOfMemory);
        record.finishedAtReport.push_back(record.result[size_t(item)] != 0);
        if (std::this_thread::get_id() != caller)
            record.readyOffCallingThread = true;
    };
    return tasks;
}

std::vector<int> upTo(int count)
{
    std::vector<int> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        items[size_t(i)] = i;
    return items;
}

} // namespace

class TestWorkQueue : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setThreadCreationHookForTesting({}); }

    // Items that finish out of order are still reported in item order, each
    // once, on the calling thread, after its task is done.
    void reportsInItemOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("one item") << 1 << 4;
        QTest::newRow("one thread") << 50 << 1;
        QTest::newRow("more threads than items") << 5 << 16;
        QTest::newRow("many of both") << 400 << 8;
    }
    void reportsInItemOrder()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        Record record(count);
        int progressCalls = 0;
        int lastDone = 0;
        WorkQueueTasks tasks = recordingTasks(record, [](int item, int) {
            // Early items take longest, so that later ones overtake them.
            std::this_thread::sleep_for(std::chrono::microseconds((7 - item % 8) * 200));
            return WorkOutcome::Done;
        });
        tasks.progress = [&](int done) {
            QVERIFY(done >= lastDone && done <= count);
            lastDone = done;
            ++progressCalls;
        };
        runWorkQueue(count, threads, 0, tasks);
        QCOMPARE(record.reported, upTo(count));
        QCOMPARE(record.finishedAtReport, std::vector<bool>(size_t(count), true));
        QCOMPARE(record.reportedHungry, std::vector<bool>(size_t(count), false));
        QCOMPARE(record.tries, std::vector<int>(size_t(count), 1));
        QVERIFY(!record.readyOffCallingThread);
        QCOMPARE(lastDone, count);
        QVERIFY(progressCalls >= 1);
        QVERIFY(int(record.threads.size()) <= threads);
    }

    // With one job, or one item, the calling thread does the work itself and
    // asks for no thread at all.
    void oneWorkerIsTheCallingThread_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("one job") << 30 << 1;
        QTest::newRow("one item") << 1 << 8;
    }
    void oneWorkerIsTheCallingThread()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        int asked = 0;
        setThreadCreationHookForTesting([&] { return ++asked > 0; });
        Record record(count);
        const WorkQueueTasks tasks =
            recordingTasks(record, [](int, int) { return WorkOutcome::Done; });
        runWorkQueue(count, threads, 0, tasks);
        QCOMPARE(record.reported, upTo(count));
        QCOMPARE(record.tries, std::vector<int>(size_t(count), 1));
        QCOMPARE(record.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        QCOMPARE(asked, 0);
    }

    // An item is reported as soon as it and those before it are done, not at
    // the end: item 1 waits until item 0 has been reported.
    void reportsAsItemsFinish()
    {
        std::mutex mutex;
        std::condition_variable reported;
        bool firstReported = false;
        bool sawFirstReported = false;
        WorkQueueTasks tasks;
        tasks.run = [&](int item) {
            if (item == 1) {
                std::unique_lock<std::mutex> lock(mutex);
                sawFirstReported = reported.wait_for(lock, std::chrono::seconds(20),
                                                     [&] { return firstReported; });
            }
            return WorkOutcome::Done;
        };
        tasks.ready = [&](int item, bool) {
            if (item != 0)
                return;
            const std::lock_guard<std::mutex> lock(mutex);
            firstReported = true;
            reported.notify_all();
        };
        runWorkQueue(2, 2, 0, tasks);
        QVERIFY(sawFirstReported);
    }

    // An item that runs out of memory beside the others, by saying so or by
    // letting std::bad_alloc out, is tried again alone once every other item is
    // done, and reported in its place in the order. When it runs out alone too,
    // ready is told so.
    void retriesOutOfMemoryAlone_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("failsAlone");
        QTest::addColumn<bool>("noThreads");
        QTest::newRow("says so") << false << false << false;
        QTest::newRow("throws std::bad_alloc") << true << false << false;
        QTest::newRow("runs out alone too") << false << true << false;
        QTest::newRow("throws alone too") << true << true << false;
        QTest::newRow("on the calling thread") << false << false << true;
    }
    void retriesOutOfMemoryAlone()
    {
        QFETCH(bool, throws);
        QFETCH(bool, failsAlone);
        QFETCH(bool, noThreads);
        if (noThreads)
            setThreadCreationHookForTesting([] { return false; });
        constexpr int count = 60;
        const std::set<int> hungry{3, 17, 59};
        Record record(count);
        std::atomic<int> running{0};
        std::atomic<int> finishedOthers{0};
        std::atomic<bool> retryNotAlone{false};
        const WorkQueueTasks tasks = recordingTasks(record, [&](int item, int attempt) {
            const int beside = running.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            WorkOutcome outcome = WorkOutcome::Done;
            if (hungry.count(item) && attempt > 1 &&
                (beside != 0 || finishedOthers.load() != count - int(hungry.size())))
                retryNotAlone = true;
            const bool outOfMemory = hungry.count(item) && (attempt == 1 || failsAlone);
            if (!hungry.count(item))
                ++finishedOthers;
            running.fetch_sub(1);
            if (outOfMemory && throws)
                throw std::bad_alloc();
            if (outOfMemory)
                outcome = WorkOutcome::OutOfMemory;
            return outcome;
        });
        runWorkQueue(count, 4, 0, tasks);
        QCOMPARE(record.reported, upTo(count));
        QVERIFY(!retryNotAlone);
        for (int item = 0; item < count; ++item) {
            QCOMPARE(record.tries[size_t(item)], hungry.count(item) ? 2 : 1);
            QCOMPARE(record.reportedHungry[size_t(item)], failsAlone && hungry.count(item) > 0);
        }
    }

    // Threads that the system refuses leave the work to those there are; with
    // none at all the calling thread does it, still reporting in order.
    void goesOnWithoutThreads_data()
    {
        QTest::addColumn<int>("granted");
        QTest::newRow("none") << 0;
        QTest::newRow("one of six") << 1;
        QTest::newRow("three of six") << 3;
    }
    void goesOnWithoutThreads()
    {
        QFETCH(int, granted);
        int asked = 0;
        setThreadCreationHookForTesting([&] { return asked++ < granted; });
        constexpr int count = 40;
        Record record(count);
        const WorkQueueTasks tasks = recordingTasks(record, [](int, int) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return WorkOutcome::Done;
        });
        runWorkQueue(count, 6, 0, tasks);
        QCOMPARE(record.reported, upTo(count));
        QCOMPARE(record.tries, std::vector<int>(size_t(count), 1));
        // The threads granted do the work (each may not get an item), or the
        // calling thread alone when there are none.
        QVERIFY(int(record.threads.size()) <= std::max(granted, 1));
        QCOMPARE(record.threads.count(std::this_thread::get_id()), size_t(granted == 0));
        QCOMPARE(asked, granted + 1); // it stops asking at the first refusal
    }

    // Many short items run each exactly once, whatever their number against
    // the runs they are handed out in, on several threads, on the calling
    // thread alone when no thread can be had, and all before the call returns.
    void runsEachItemOnceInParallel_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("granted");
        QTest::newRow("nothing") << 0 << 4 << 4;
        QTest::newRow("one") << 1 << 4 << 4;
        QTest::newRow("one run short of full") << 63 << 4 << 4;
        QTest::newRow("one full run") << 64 << 4 << 4;
        QTest::newRow("a run and one") << 65 << 4 << 4;
        QTest::newRow("many on six") << 2000 << 6 << 6;
        QTest::newRow("many, no thread granted") << 500 << 6 << 0;
    }
    void runsEachItemOnceInParallel()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        QFETCH(int, granted);
        int asked = 0;
        setThreadCreationHookForTesting([&] { return asked++ < granted; });
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        std::mutex mutex;
        std::set<std::thread::id> used;
        runInParallel(count, threads, [&](int item) {
            runs[size_t(item)].fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            const std::lock_guard<std::mutex> lock(mutex);
            used.insert(std::this_thread::get_id());
        });
        for (int item = 0; item < count; ++item)
            QCOMPARE(runs[size_t(item)].load(), 1);
        if (granted == 0 && count > 0)
            QCOMPARE(used, std::set<std::thread::id>{std::this_thread::get_id()});
        if (count >= 2000)
            QVERIFY2(used.size() > 1, "many items ran on one thread only");
    }

    // What a file needs counts its bytes, read whole up to the bound, beside
    // its picture and the PNG of it.
    void itemRoomHoldsTheFilesBytes()
    {
        for (const int scale : {1, 16}) {
            const quint64 side = quint64(324) * quint64(scale);
            QVERIFY(bytesToDraw(scale) >= quint64(largestStreamedInput) + 2 * side * side);
        }
        QVERIFY(bytesToDraw(1, 2000) >= quint64(largestStreamedInput) + 2 * 2000 * 2000);
    }

    // Under an address-space limit no more items run at once than fit: each is
    // counted at its size plus a thread's stack, beside what is in use.
    void jobsFitTheMemoryLimit()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers reserve more address space than any limit leaves");
#endif
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_AS, &before) == 0);
        rlimit stack{};
        QVERIFY(::getrlimit(RLIMIT_STACK, &stack) == 0);
        const quint64 stackBytes =
            stack.rlim_cur == RLIM_INFINITY ? quint64(8) << 20 : quint64(stack.rlim_cur);
        const quint64 perItem = (quint64(100) << 20) + stackBytes;
        // What is in use now, with 64 MiB kept for the main thread, and room for
        // three and a half items.
        FILE *statm = std::fopen("/proc/self/statm", "r");
        QVERIFY(statm);
        unsigned long long pages = 0;
        QVERIFY(std::fscanf(statm, "%llu", &pages) == 1);
        std::fclose(statm);
        const quint64 inUse = pages * quint64(sysconf(_SC_PAGESIZE)) + (quint64(64) << 20);
        const struct Case
        {
            quint64 room;
            int jobs;
            int expected;
        } cases[] = {{perItem * 7 / 2, 12, 3}, {perItem * 7 / 2, 2, 2}, {perItem / 2, 12, 1}};
        for (const Case &c : cases) {
            rlimit limit = before;
            limit.rlim_cur = rlim_t(inUse + c.room);
            QVERIFY(::setrlimit(RLIMIT_AS, &limit) == 0);
            const int jobs = jobsWithinMemoryLimit(c.jobs, quint64(100) << 20);
            QVERIFY(::setrlimit(RLIMIT_AS, &before) == 0);
            QCOMPARE(jobs, c.expected);
        }
        QCOMPARE(addressSpaceLimit(), before.rlim_cur == RLIM_INFINITY ? 0 : before.rlim_cur);
    }
};

QTEST_GUILESS_MAIN(TestWorkQueue)
#include "tst_workqueue.moc"
