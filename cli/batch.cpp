#include "cli/batch.h"

#include "cli/outputplan.h"
#include "cli/renderfile.h"
#include "files/filecommit.h"
#include "files/pathtext.h"
#include "files/systemreason.h"
#include "files/workqueue.h"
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

// What planning settled for an input before any worker takes it.
enum class Settled : char
{
    Open,     // to be rendered
    Conflict, // fails with its plan's reason, unread
    UpToDate  // --skip-existing: its image is newer than the file, not written again
};

// Where each input's image goes and what is settled about it. Per input only a
// path, a reason and a byte are kept.
struct BatchPlan
{
    QVector<PlannedOutput> outputs; // empty when no image is written
    std::vector<Settled> settled;   // one per input

    QByteArray outputOf(int i) const { return i < outputs.size() ? outputs[i].path : QByteArray(); }
    // Whether a successful render of input i leaves a new image file to make durable.
    bool writesFile(int i) const
    {
        return settled[size_t(i)] == Settled::Open && !outputOf(i).isEmpty() && outputOf(i) != "-";
    }
};

// Every output name and conflict is settled here, before any worker starts:
// whether city.map's image is city.png or city.map.png depends on all inputs.
// The looks at the files run on a few threads of their own, kept few since
// they come on top of the batch's jobs.
BatchPlan planBatch(const BatchOptions &options)
{
    constexpr int planningThreads = 4;
    const int count = int(options.inputs.size());
    BatchPlan plan;
    plan.settled.assign(size_t(count), Settled::Open);
    // With --info or --describe alone nothing is written; otherwise every input
    // gets a PNG.
    const bool writeImages = !(options.info || options.describe) || !options.output.isEmpty();
    if (writeImages && options.output == "-")
        plan.outputs = {PlannedOutput{options.output, QString()}};
    else if (writeImages)
        plan.outputs = planOutputs(options.inputs, options.output, count > 1,
                                   std::min(options.jobs, planningThreads), options.skipExisting);
    for (int i = 0; i < plan.outputs.size(); ++i) {
        if (!plan.outputs[i].conflict.isEmpty())
            plan.settled[size_t(i)] = Settled::Conflict;
        else if (plan.outputs[i].upToDate)
            plan.settled[size_t(i)] = Settled::UpToDate;
    }
    return plan;
}

// What becomes of input i, on a worker: its conflict, nothing for an image
// that is up to date, or the render (with its facts only when up to date).
RenderResult handleInput(const BatchOptions &options, const BatchPlan &plan, int i)
{
    RenderResult result;
    const Settled settled = plan.settled[size_t(i)];
    if (settled == Settled::Conflict) {
        result.reason = plan.outputs[i].conflict;
        return result;
    }
    if (settled == Settled::UpToDate && !options.info && !options.describe) {
        result.ok = true;
        return result;
    }
    RenderRequest request(options);
    request.input = options.inputs[i];
    request.output = settled == Settled::UpToDate ? QByteArray() : plan.outputOf(i);
    request.outputNameFree = i < plan.outputs.size() && plan.outputs[i].nameFree;
    request.info = options.info;
    request.describe = options.describe;
    return renderFile(request);
}

// The batch's reports, in input order as results come in: JSON lines or
// descriptions on standard output, failures and facts warnings on standard
// error, over a progress count on a terminal.
class Reports
{
public:
    Reports(int inputs, bool onTerminal) : count(inputs), showProgress(onTerminal) {}

    void report(const QByteArray &input, RenderResult &result)
    {
        if (!result.ok) {
            anyFailed = true;
            printError(lineStart() + failureLine(input, result.reason));
            return;
        }
        if (!result.factsWarning.isEmpty())
            printError(lineStart() +
                       failureLine(input, QStringLiteral("facts: ") + result.factsWarning));
        if (!result.info.isEmpty())
            output.print(result.info + '\n');
        if (!result.description.isEmpty())
            output.print((described++ > 0 ? QByteArray("\n") : QByteArray()) + result.description);
    }
    void progress(int done)
    {
        printError(clearLine + QStringLiteral("orvindel-render: %1 of %2 done")
                                   .arg(QString::number(done),
                                        QString::fromStdString(countText(count, nouns::file)))
                                   .toUtf8());
    }
    void fail(const QString &what)
    {
        printError(QStringLiteral("orvindel-render: %1\n").arg(what).toUtf8());
        anyFailed = true;
    }
    // Ends the progress line, once every file is reported.
    void endProgress()
    {
        if (showProgress)
            printError("\n");
    }
    // The exit status; a lost write to standard output fails the run.
    int finish()
    {
        if (!output.failure.isEmpty())
            fail(QStringLiteral("cannot write to standard output: ") + output.failure);
        return anyFailed ? exitSomeFailed : exitAllRendered;
    }

private:
    QByteArray lineStart() const { return showProgress ? clearLine : QByteArray(); }

    const QByteArray clearLine = "\r\x1b[K";
    const int count;         // inputs of the run
    const bool showProgress; // a progress count on standard error
    Output output;           // standard output, with its first failure
    bool anyFailed = false;
    int described = 0; // blocks of --describe printed, each after a blank line but the first
};

// The images written, made durable once for the whole run, not file by file.
bool syncWritten(const BatchPlan &plan, const std::vector<char> &wrote, QString *why)
{
    QList<QByteArray> written;
    for (int i = 0; i < int(wrote.size()); ++i)
        if (wrote[size_t(i)])
            written.append(plan.outputOf(i));
    return written.isEmpty() || syncFileSystems(written, why);
}

} // namespace

int runBatch(const BatchOptions &options)
{
    const int count = int(options.inputs.size());
    const int jobs = std::min(options.jobs, largestJobCount);
    const BatchPlan plan = planBatch(options);
    const bool showProgress = count > 1 && !options.quiet && isatty(STDERR_FILENO);
    Reports reports(count, showProgress);

    // Each result lives from its end until it is reported, and is let go then,
    // keeping only whether its image is to be made durable: memory stays flat
    // in the number of inputs.
    std::vector<std::unique_ptr<RenderResult>> results(static_cast<size_t>(count));
    std::vector<char> wrote(size_t(count), 0);
    WorkQueueTasks tasks;
    tasks.run = [&](int i) {
        auto result = std::make_unique<RenderResult>(handleInput(options, plan, i));
        const bool outOfMemory = result->outOfMemory;
        results[size_t(i)] = std::move(result);
        return outOfMemory ? WorkOutcome::OutOfMemory : WorkOutcome::Done;
    };
    tasks.ready = [&](int i, bool outOfMemory) {
        const std::unique_ptr<RenderResult> held = std::move(results[size_t(i)]);
        RenderResult none;
        RenderResult &result = held ? *held : none;
        if (outOfMemory && result.reason.isEmpty()) {
            result.ok = false;
            result.reason = QStringLiteral("not enough memory");
        }
        reports.report(options.inputs[i], result);
        wrote[size_t(i)] = result.ok && plan.writesFile(i);
    };
    if (showProgress)
        tasks.progress = [&](int done) { reports.progress(done); };
    runWorkQueue(count, jobs, bytesToDraw(options.scale, options.size), tasks);
    reports.endProgress();

    QString why;
    if (!syncWritten(plan, wrote, &why))
        reports.fail(QStringLiteral("cannot make the images durable: ") + why);
    return reports.finish();
}
