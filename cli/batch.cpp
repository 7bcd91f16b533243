#include "cli/batch.h"

#include "cli/filestamp.h"
#include "cli/outputplan.h"
#include "cli/renderfile.h"
#include "gamefile/pathtext.h"
#include "render/filecommit.h"

#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Standard output, with its first failure remembered: a lost JSON line makes
// the run fail instead of vanishing.
class Output
{
public:
    void print(const QByteArray &text)
    {
        if (!failure.isEmpty())
            return;
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
            std::fflush(stdout) != 0)
            failure = systemReason(errno);
    }
    QString failure;
};

void printError(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

QByteArray failureLine(const QByteArray &input, const QString &reason)
{
    return QStringLiteral("orvindel-render: %1: %2\n").arg(displayPath(input), reason).toUtf8();
}

// The results of a run. Each worker writes its input's slot under the lock;
// the main thread reads them under it, in input order.
struct Progress
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RenderResult> results;
    std::vector<char> done; // one byte per input, never a shared bit
    int finished = 0;       // inputs done
    size_t tried = 0;       // inputs of the work queue tried once
    std::vector<int> retry; // inputs that ran out of memory beside the others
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

// Under a limit on the address space (ulimit -v), no more files at once than
// fit into it, each counted at its largest: a 162 x 162 map at the scale, its
// PNG, a thread's stack and a few MiB of grids and tables. Running out of
// memory in the middle of a file is worse than waiting: Qt's containers do not
// all survive a failed allocation.
// The address-space limit (ulimit -v) that the batch must stay within, or 0
// when there is none.
quint64 addressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return quint64(limit.rlim_cur);
}

int jobsWithinMemoryLimit(int jobs, int scale)
{
    const quint64 limit = addressSpaceLimit();
    if (limit == 0)
        return jobs;
    rlimit stack{};
    const quint64 stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? quint64(stack.rlim_cur)
            : quint64(8) << 20;
    const quint64 side = quint64(2 * 162) * quint64(scale);
    const quint64 perFile = 2 * side * side + stackBytes + (quint64(16) << 20);
    const quint64 reserve = quint64(64) << 20; // the main thread and the libraries' own needs
    const quint64 inUse = addressSpaceInUse() + reserve;
    const quint64 room = limit > inUse ? limit - inUse : 0;
    return int(std::clamp<quint64>(room / perFile, 1, quint64(jobs)));
}

} // namespace

int runBatch(const BatchOptions &options)
{
    const int count = int(options.inputs.size());
    // With --info or --describe alone nothing is written; otherwise every input
    // gets a PNG.
    const bool writeImages = !(options.info || options.describe) || !options.output.isEmpty();
    QVector<PlannedOutput> plan(count);
    if (writeImages && options.output == "-")
        plan[0].path = options.output;
    else if (writeImages)
        plan = planOutputs(options.inputs, options.output, count > 1);

    // Every conflict is settled here, before any worker starts.
    Progress progress;
    progress.results.resize(size_t(count));
    progress.done.assign(size_t(count), 0);
    std::vector<RenderRequest> requests(static_cast<size_t>(count));
    std::vector<int> work;
    for (int i = 0; i < count; ++i) {
        if (!plan[i].conflict.isEmpty()) {
            progress.results[size_t(i)].reason = plan[i].conflict;
            progress.done[size_t(i)] = 1;
            ++progress.finished;
            continue;
        }
        RenderRequest &request = requests[size_t(i)];
        request.input = options.inputs[i];
        request.output = plan[i].path;
        request.scale = options.scale;
        request.size = options.size;
        request.figures = options.figures;
        request.info = options.info;
        request.describe = options.describe;
        request.textEncoding = options.textEncoding;
        request.compression = options.compression;
        if (options.skipExisting && !request.output.isEmpty() && request.output != "-" &&
            isUpToDate(request.output, request.input)) {
            request.output.clear();
            if (!request.info && !request.describe) {
                progress.results[size_t(i)].ok = true;
                progress.done[size_t(i)] = 1;
                ++progress.finished;
                continue;
            }
        }
        work.push_back(i);
    }

    std::atomic<size_t> nextWork{0};
    auto worker = [&] {
        for (;;) {
            const size_t taken = nextWork.fetch_add(1);
            if (taken >= work.size())
                return;
            const int i = work[taken];
            RenderResult result = renderFile(requests[size_t(i)]);
            const std::lock_guard<std::mutex> lock(progress.mutex);
            ++progress.tried;
            if (result.outOfMemory) {
                progress.retry.push_back(i);
            } else {
                progress.results[size_t(i)] = std::move(result);
                progress.done[size_t(i)] = 1;
                ++progress.finished;
            }
            progress.changed.notify_one();
        }
    };
    std::vector<std::thread> threads;
    // Each thread that allocates gets a heap arena of its own, reserving 64 MiB
    // of address space each. Under an address-space limit a few arenas serve
    // this batch's few allocations per file just as well and leave the room to
    // the images; without a limit, an arena per thread spares the threads from
    // waiting on each other's allocations (10 to 25% of a batch's time at 13 jobs).
    if (addressSpaceLimit() != 0)
        mallopt(M_ARENA_MAX, 2);
    const int jobs = std::min(
        {jobsWithinMemoryLimit(options.jobs, options.scale), largestJobCount, int(work.size())});
    for (int t = 0; t < jobs; ++t) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error &) {
            break; // no more threads to be had: go on with those there are
        }
    }
    if (threads.empty())
        worker(); // not even one: the main thread does the work first

    const bool showProgress = count > 1 && !options.quiet && isatty(STDERR_FILENO);
    const QByteArray clearLine = "\r\x1b[K";
    Output output;
    bool anyFailed = false;
    int described = 0; // blocks of --describe printed, each after a blank line but the first
    int next = 0;
    // Reports, in input order, every input done so far.
    auto reportReady = [&] {
        for (; next < count && progress.done[size_t(next)]; ++next) {
            const RenderResult &result = progress.results[size_t(next)];
            if (result.ok) {
                if (!result.factsWarning.isEmpty())
                    printError((showProgress ? clearLine : QByteArray()) +
                               failureLine(options.inputs[next],
                                           QStringLiteral("facts: %1").arg(result.factsWarning)));
                if (!result.info.isEmpty())
                    output.print(result.info + '\n');
                if (!result.description.isEmpty())
                    output.print((described++ > 0 ? QByteArray("\n") : QByteArray()) +
                                 result.description);
            } else {
                anyFailed = true;
                printError((showProgress ? clearLine : QByteArray()) +
                           failureLine(options.inputs[next], result.reason));
            }
        }
        if (showProgress)
            printError(clearLine +
                       QStringLiteral("orvindel-render: %1 of %2 files done")
                           .arg(QString::number(progress.finished), QString::number(count))
                           .toUtf8());
    };
    std::unique_lock<std::mutex> lock(progress.mutex);
    for (;;) {
        reportReady();
        if (next == count || progress.tried == work.size())
            break;
        progress.changed.wait(lock);
    }
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();

    // A file that ran out of memory while others were drawn gets one more try
    // alone, once all the others are done; if that fails too, it fails alone.
    std::sort(progress.retry.begin(), progress.retry.end());
    for (int i : progress.retry) {
        progress.results[size_t(i)] = renderFile(requests[size_t(i)]);
        progress.done[size_t(i)] = 1;
        ++progress.finished;
        reportReady();
    }
    if (showProgress)
        printError("\n");

    // The outputs are made durable once for the whole run, not file by file.
    QList<QByteArray> written;
    for (int i = 0; i < count; ++i)
        if (progress.results[size_t(i)].ok && !requests[size_t(i)].output.isEmpty() &&
            requests[size_t(i)].output != "-")
            written.append(requests[size_t(i)].output);
    QString why;
    if (!written.isEmpty() && !syncFileSystems(written, &why)) {
        printError(QStringLiteral("orvindel-render: cannot make the images durable: %1\n")
                       .arg(why)
                       .toUtf8());
        anyFailed = true;
    }
    if (!output.failure.isEmpty()) {
        printError(QStringLiteral("orvindel-render: cannot write to standard output: %1\n")
                       .arg(output.failure)
                       .toUtf8());
        anyFailed = true;
    }
    return anyFailed ? exitSomeFailed : exitAllRendered;
}
