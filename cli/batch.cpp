#include "cli/batch.h"

#include "cli/filestamp.h"
#include "cli/outputplan.h"
#include "cli/renderfile.h"
#include "cli/workqueue.h"
#include "gamefile/pathtext.h"
#include "render/filecommit.h"

#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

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

    // Every conflict is settled here, before any worker starts; the workers
    // write each input's result into its own slot.
    std::vector<RenderResult> results(static_cast<size_t>(count));
    std::vector<char> settled(size_t(count), 0);
    std::vector<RenderRequest> requests(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!plan[i].conflict.isEmpty()) {
            results[size_t(i)].reason = plan[i].conflict;
            settled[size_t(i)] = 1;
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
                results[size_t(i)].ok = true;
                settled[size_t(i)] = 1;
            }
        }
    }

    const bool showProgress = count > 1 && !options.quiet && isatty(STDERR_FILENO);
    const QByteArray clearLine = "\r\x1b[K";
    Output output;
    bool anyFailed = false;
    int described = 0; // blocks of --describe printed, each after a blank line but the first
    WorkQueueTasks tasks;
    tasks.run = [&](int i) {
        if (settled[size_t(i)])
            return WorkOutcome::Done;
        results[size_t(i)] = renderFile(requests[size_t(i)]);
        return results[size_t(i)].outOfMemory ? WorkOutcome::OutOfMemory : WorkOutcome::Done;
    };
    tasks.ready = [&](int i, bool outOfMemory) {
        RenderResult &result = results[size_t(i)];
        if (outOfMemory && result.reason.isEmpty()) {
            result.ok = false;
            result.reason = QStringLiteral("not enough memory");
        }
        if (result.ok) {
            if (!result.factsWarning.isEmpty())
                printError((showProgress ? clearLine : QByteArray()) +
                           failureLine(options.inputs[i],
                                       QStringLiteral("facts: ") + result.factsWarning));
            if (!result.info.isEmpty())
                output.print(result.info + '\n');
            if (!result.description.isEmpty())
                output.print((described++ > 0 ? QByteArray("\n") : QByteArray()) +
                             result.description);
        } else {
            anyFailed = true;
            printError((showProgress ? clearLine : QByteArray()) +
                       failureLine(options.inputs[i], result.reason));
        }
    };
    if (showProgress)
        tasks.progress = [&](int done) {
            printError(clearLine + QStringLiteral("orvindel-render: %1 of %2 files done")
                                       .arg(QString::number(done), QString::number(count))
                                       .toUtf8());
        };
    runWorkQueue(count, std::min(options.jobs, largestJobCount),
                 bytesToDraw(options.scale, options.size), tasks);
    if (showProgress)
        printError("\n");

    // The outputs are made durable once for the whole run, not file by file.
    QList<QByteArray> written;
    for (int i = 0; i < count; ++i)
        if (results[size_t(i)].ok && !requests[size_t(i)].output.isEmpty() &&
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
