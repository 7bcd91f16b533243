#include "cli/batch.h"

#include "cli/outputplan.h"
#include "cli/renderfile.h"
#include "files/filecommit.h"
#include "files/filestamp.h"
#include "files/systemreason.h"
#include "files/workqueue.h"
#include "gamefile/pathtext.h"
#include "words/factwords.h"

#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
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
    QVector<PlannedOutput> plan;
    if (writeImages && options.output == "-")
        plan = {PlannedOutput{options.output, QString()}};
    else if (writeImages)
        plan = planOutputs(options.inputs, options.output, count > 1);

    // Every conflict is settled here, before any worker starts. Per input only
    // a byte and a pointer are kept: each request is made when its worker
    // takes it, and each result lives from its end until it is reported.
    enum Settled : char
    {
        Open,
        Conflict,
        UpToDate
    };
    std::vector<char> settled(size_t(count), Open);
    for (int i = 0; i < plan.size(); ++i) {
        if (!plan[i].conflict.isEmpty())
            settled[size_t(i)] = Conflict;
        else if (options.skipExisting && !plan[i].path.isEmpty() && plan[i].path != "-" &&
                 isUpToDate(plan[i].path, options.inputs[i]))
            settled[size_t(i)] = UpToDate;
    }
    const auto outputOf = [&](int i) { return i < plan.size() ? plan[i].path : QByteArray(); };
    std::vector<std::unique_ptr<RenderResult>> results(static_cast<size_t>(count));

    const bool showProgress = count > 1 && !options.quiet && isatty(STDERR_FILENO);
    const QByteArray clearLine = "\r\x1b[K";
    Output output;
    bool anyFailed = false;
    int described = 0; // blocks of --describe printed, each after a blank line but the first
    WorkQueueTasks tasks;
    tasks.run = [&](int i) {
        auto result = std::make_unique<RenderResult>();
        RenderRequest request(options);
        request.input = options.inputs[i];
        request.output = outputOf(i);
        request.info = options.info;
        request.describe = options.describe;
        if (settled[size_t(i)] == Conflict) {
            result->reason = plan[i].conflict;
        } else if (settled[size_t(i)] == UpToDate && !request.info && !request.describe) {
            result->ok = true;
        } else {
            if (settled[size_t(i)] == UpToDate)
                request.output.clear();
            *result = renderFile(request);
        }
        const bool outOfMemory = result->outOfMemory;
        results[size_t(i)] = std::move(result);
        return outOfMemory ? WorkOutcome::OutOfMemory : WorkOutcome::Done;
    };
    // Each result is reported and let go at once, keeping only whether its
    // image is to be made durable: memory stays flat in the number of inputs.
    std::vector<char> wrote(size_t(count), 0);
    tasks.ready = [&](int i, bool outOfMemory) {
        const std::unique_ptr<RenderResult> held = std::move(results[size_t(i)]);
        RenderResult none;
        RenderResult &result = held ? *held : none;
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
        wrote[size_t(i)] =
            result.ok && settled[size_t(i)] == Open && !outputOf(i).isEmpty() && outputOf(i) != "-";
    };
    if (showProgress)
        tasks.progress = [&](int done) {
            printError(clearLine + QStringLiteral("orvindel-render: %1 of %2 done")
                                       .arg(QString::number(done),
                                            QString::fromStdString(countText(count, nouns::file)))
                                       .toUtf8());
        };
    runWorkQueue(count, std::min(options.jobs, largestJobCount),
                 bytesToDraw(options.scale, options.size), tasks);
    if (showProgress)
        printError("\n");

    // The outputs are made durable once for the whole run, not file by file.
    QList<QByteArray> written;
    for (int i = 0; i < count; ++i)
        if (wrote[size_t(i)])
            written.append(outputOf(i));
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
