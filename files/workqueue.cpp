#include "files/workqueue.h"

#include "files/inputfile.h"
#include "map/grid.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::function<bool()> threadCreationHook;

// The stack of a thread of Qt's own pool under an address-space limit: its
// tasks are parts of image operations, a few rows each.
constexpr quint64 qtPoolStackBytes = quint64(512) << 10;

// Where the items stand. Each worker marks its item under the lock; the calling
// thread reads the marks under it and then the items' results without it, since
// nobody writes a result once its item is marked done.
struct Progress
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done; // one byte per item, never a shared bit
    int finished = 0;       // items done
    int tried = 0;          // items tried once
    std::vector<int> retry; // items that ran out of memory beside the others
};

// The address space this process uses now, from /proc/self/statm; 0 when
// unknown.
quint64 addressSpaceInUse()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * quint64(sysconf(_SC_PAGESIZE)) : 0;
}

WorkOutcome tryItem(const WorkQueueTasks &tasks, int item)
{
    try {
        return tasks.run(item);
    } catch (const std::bad_alloc &) {
        // Whatever the task held has been released on the way out.
        return WorkOutcome::OutOfMemory;
    }
}

// A thread for the worker, or false when the system has none to give.
bool startThread(std::vector<std::thread> &threads, const std::function<void()> &worker)
{
    if (threadCreationHook && !threadCreationHook())
        return false;
    try {
        threads.emplace_back(worker);
        return true;
    } catch (const std::system_error &) {
        return false; // no stack or no task left for another thread
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Every item allocates and frees the same few buffers (the file's bytes, the
// grids, the image, the PNG). With glibc's own thresholds each free that
// leaves more than 128 KiB at the top of a thread's heap gives those pages
// back to the system, and the next item faults them in again: at 15 jobs
// that is a madvise every few items, each a flush of every core's address
// cache, and seven times the page faults of one job. Each heap keeps up to
// heapKeptBytes for the next item instead, and only a buffer larger than
// ownMappingBytes is mapped and unmapped for itself. Both stay fixed,
// whatever glibc would learn from the sizes it sees. Under an address-space
// limit this costs no room: a thread's heap reserves 64 MiB of address space
// whether it holds its pages or not, and a large picture is unmapped as soon
// as it is freed.
constexpr int heapKeptBytes = 8 << 20;
constexpr int ownMappingBytes = 4 << 20;

void keepHeapsBetweenItems()
{
    mallopt(M_TRIM_THRESHOLD, heapKeptBytes);
    mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
}

} // namespace

void setThreadCreationHookForTesting(std::function<bool()> hook)
{
    threadCreationHook = std::move(hook);
}

quint64 addressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return quint64(limit.rlim_cur);
}

quint64 bytesToDraw(int scale, int size)
{
    // Two pixels a tile across the largest map.
    const quint64 minimapSide = 2 * gameGridSide;
    const quint64 side =
        size > 0 ? std::max(quint64(size), minimapSide) : minimapSide * quint64(std::max(scale, 1));
    return quint64(largestStreamedInput) + 2 * side * side + (quint64(16) << 20);
}

int jobsWithinMemoryLimit(int jobs, quint64 bytesPerItem)
{
    const quint64 limit = addressSpaceLimit();
    if (limit == 0)
        return std::max(jobs, 1);
    rlimit stack{};
    const quint64 stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? quint64(stack.rlim_cur)
            : quint64(8) << 20;
    const quint64 perItem = bytesPerItem + stackBytes + qtPoolStackBytes;
    const quint64 reserve = quint64(64) << 20; // the main thread and the libraries' own needs
    const quint64 inUse = addressSpaceInUse() + reserve;
    const quint64 room = limit > inUse ? limit - inUse : 0;
    return int(std::clamp<quint64>(room / perItem, 1, quint64(std::max(jobs, 1))));
}

namespace {

// Each thread that allocates gets a heap arena of its own, reserving 64 MiB
// of address space each. Under an address-space limit a few arenas serve the
// few allocations per item just as well and leave the room to the images;
// without a limit, an arena per thread spares the threads from waiting on each
// other's allocations (10 to 25% of a batch's time at 13 jobs).
void setUpHeapsAndQtPool(int threads)
{
    keepHeapsBetweenItems();
    if (addressSpaceLimit() == 0)
        return;
    mallopt(M_ARENA_MAX, 2);
    // Qt's image operations (smooth scaling, conversions) split a large image
    // over Qt's global thread pool and wait for the parts. A pool thread that
    // cannot get its stack is never started and its part never done, so that
    // wait would last for ever: under a limit the pool gets no more threads
    // than the queue, with small stacks counted into each item's room.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), threads));
    pool->setStackSize(uint(qtPoolStackBytes));
}

// One run of the queue: the workers take items in turn, and the calling
// thread reports them in item order.
class QueueRun
{
public:
    QueueRun(int itemCount, const WorkQueueTasks &taskHooks)
        : count(itemCount), tasks(taskHooks), outOfMemoryAlone(size_t(itemCount), 0)
    {
        progress.done.assign(size_t(count), 0);
    }

    // The threads, as many of `wanted` as the system gives; on none at all,
    // the calling thread does the work itself. Then every item reported. One
    // thread would only take the work over while the calling thread waits for
    // it: the calling thread does that work itself too, which spares the
    // thread's start and every hand-over between the two (on a busy machine
    // each is a wait for a core; a single file through orvindel-render took a
    // fifth longer so).
    void run(int wanted)
    {
        std::vector<std::thread> workers;
        for (int t = 0; wanted > 1 && t < wanted; ++t)
            if (!startThread(workers, [this] { work(); }))
                break; // no more threads to be had: go on with those there are
        if (workers.empty())
            workAlone();
        reportUntilAllTried();
        for (std::thread &thread : workers)
            thread.join();
        retryAlone();
    }

private:
    // Takes the next item and tries it; false when there is none left.
    bool tryNext()
    {
        const int item = nextItem.fetch_add(1);
        if (item >= count)
            return false;
        const WorkOutcome outcome = tryItem(tasks, item);
        {
            const std::lock_guard<std::mutex> lock(progress.mutex);
            ++progress.tried;
            if (outcome == WorkOutcome::OutOfMemory) {
                progress.retry.push_back(item);
            } else {
                progress.done[size_t(item)] = 1;
                ++progress.finished;
            }
        }
        // Told after the lock is let go, the calling thread does not wake only
        // to wait for it. The condition outlives every worker: they are joined
        // before the run ends.
        progress.changed.notify_one();
        return true;
    }

    void work()
    {
        while (tryNext()) {
        }
    }

    // Without a thread of its own: the calling thread does the work,
    // reporting as it goes.
    void workAlone()
    {
        while (tryNext()) {
            std::unique_lock<std::mutex> lock(progress.mutex);
            reportReady(lock);
        }
    }

    // Reports every item done since the last call, in item order; the lock is
    // held on entry and released while the hooks run.
    void reportReady(std::unique_lock<std::mutex> &lock)
    {
        const int from = next;
        while (next < count && progress.done[size_t(next)])
            ++next;
        const int finished = progress.finished;
        lock.unlock();
        for (int item = from; item < next; ++item)
            tasks.ready(item, outOfMemoryAlone[size_t(item)] != 0);
        if (tasks.progress && finished != shownFinished)
            tasks.progress(finished);
        shownFinished = finished;
        lock.lock();
    }

    // The hooks run without the lock, so items may finish unseen meanwhile:
    // the count of tries says whether there is more to look at, and whether
    // the last look saw every item tried.
    void reportUntilAllTried()
    {
        std::unique_lock<std::mutex> lock(progress.mutex);
        for (int seen = -1;;) {
            progress.changed.wait(lock, [&] { return progress.tried != seen; });
            seen = progress.tried;
            reportReady(lock);
            if (seen == count)
                break;
        }
    }

    // An item that ran out of memory while others were handled gets one more
    // try alone, once all the others are done; if that fails too, it fails
    // alone.
    void retryAlone()
    {
        std::sort(progress.retry.begin(), progress.retry.end());
        for (const int item : progress.retry) {
            outOfMemoryAlone[size_t(item)] = tryItem(tasks, item) == WorkOutcome::OutOfMemory;
            std::unique_lock<std::mutex> lock(progress.mutex);
            progress.done[size_t(item)] = 1;
            ++progress.finished;
            reportReady(lock);
        }
    }

    const int count;              // items 0 to count - 1
    const WorkQueueTasks &tasks;  // what to do with them
    Progress progress;            // where they stand, shared with the workers
    std::atomic<int> nextItem{0}; // the next item for a worker to take
    int next = 0;                 // the first item not yet reported
    int shownFinished = -1;       // the count of items done that progress was last told
    // Items whose try alone ran out of memory too; the calling thread's own.
    std::vector<char> outOfMemoryAlone;
};

} // namespace

void runWorkQueue(int count, int threads, quint64 bytesPerItem, const WorkQueueTasks &tasks)
{
    if (count <= 0)
        return;
    const int wanted = std::min(jobsWithinMemoryLimit(threads, bytesPerItem), count);
    setUpHeapsAndQtPool(wanted);
    QueueRun(count, tasks).run(wanted);
}

void runInParallel(int count, int threads, const std::function<void(int item)> &work)
{
    // Items this short are handed out in runs: one hand-out per item would cost
    // more in locking than the items themselves.
    constexpr int itemsPerTry = 64;
    WorkQueueTasks tasks;
    tasks.run = [&](int run) {
        const int end = std::min(count, (run + 1) * itemsPerTry);
        for (int item = run * itemsPerTry; item < end; ++item)
            work(item);
        return WorkOutcome::Done;
    };
    tasks.ready = [](int, bool) {};
    runWorkQueue((std::max(count, 0) + itemsPerTry - 1) / itemsPerTry, threads, 0, tasks);
}
