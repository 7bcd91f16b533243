#ifndef ORVINDEL_FILES_WORKQUEUE_H
#define ORVINDEL_FILES_WORKQUEUE_H

#include <QtGlobal>

#include <functional>

// The work queue that every command reading many files runs on: the items are
// handed out to a few threads, and the calling thread reports them in item
// order as they are done. It copes with what a machine under limits does to
// threads: a thread that cannot be created leaves the work to those there are,
// down to the calling thread alone, and an item that runs out of memory beside
// the others is tried once more alone at the end.

// What became of one try of an item.
enum class WorkOutcome
{
    Done,       // finished, well or not: its result is final
    OutOfMemory // it could not get the memory it needed; alone it may succeed
};

struct WorkQueueTasks
{
    // Handles item i on any of the queue's threads; it writes its result only to
    // a place of its own. A std::bad_alloc that it lets out counts as
    // OutOfMemory.
    std::function<WorkOutcome(int item)> run;
    // On the calling thread, once for each item in item order, as soon as it and
    // every item before it are done. outOfMemory is true when its last try, the
    // one alone, ran out of memory too: the item has failed for want of memory,
    // and its own result may not even say so.
    std::function<void(int item, bool outOfMemory)> ready;
    // On the calling thread after each round of ready calls, when the count has
    // changed: how many items are done so far, reported or not. May be empty.
    std::function<void(int done)> progress;
};

// Runs tasks.run for the items 0 to count - 1 on at most `threads` threads,
// fewer under an address-space limit where each item may need up to
// bytesPerItem (see jobsWithinMemoryLimit), and returns when every item has
// been reported. From the first run on, the process's heaps keep their memory
// between items instead of giving it back after each (see workqueue.cpp).
void runWorkQueue(int count, int threads, quint64 bytesPerItem, const WorkQueueTasks &tasks);

// Runs work(i) for the items 0 to count - 1 on the work queue's threads, at
// most `threads` of them, a few dozen items to a try, and returns when all are
// done. For many short look-ups that each write only their own result, such
// as the file checks that plan a run before any file is read.
void runInParallel(int count, int threads, const std::function<void(int item)> &work);

// Asked before each thread that the queue starts: tests make thread creation
// fail to see the queue go on with fewer. A hook that returns false counts as
// a thread that the system refused. Empty: no hook.
void setThreadCreationHookForTesting(std::function<bool()> hook);

// The address-space limit (ulimit -v) that the process must stay within, or 0
// when there is none.
quint64 addressSpaceLimit();

// What one item of drawing a minimap needs at its largest, besides its
// thread's stack: the game file's bytes (read whole, at most
// largestStreamedInput), a 162 x 162 map at the scale (or, when size > 0,
// fitted into size x size pixels), its PNG, and a few MiB of grids and tables.
quint64 bytesToDraw(int scale, int size = 0);

// Under a limit on the address space, no more items at once than fit into it,
// each counted at bytesPerItem plus its thread's stack; at least one, at most
// `jobs`. Running out of memory in the middle of a file is worse than waiting:
// Qt's containers do not all survive a failed allocation.
int jobsWithinMemoryLimit(int jobs, quint64 bytesPerItem);

#endif
