#ifndef ORVINDEL_CLI_BATCH_H
#define ORVINDEL_CLI_BATCH_H

#include "cli/renderfile.h"

#include <QByteArray>
#include <QList>

// One run of orvindel-render over its inputs, each picture drawn as the
// picture options say.
struct BatchOptions : PictureOptions
{
    QList<QByteArray> inputs; // the game files, exact bytes of the command line
    QByteArray output;        // the -o value; empty: next to each file; "-": standard output
    bool info = false;        // one JSON line per file on standard output
    bool describe = false;    // one block of text per file on standard output
    int jobs = 1;             // files rendered at once, at most largestJobCount
    bool quiet = false;
    bool skipExisting = false; // write no PNG that is already newer than its game file
};

// More threads than this only add memory and contention; -j is capped here.
constexpr int largestJobCount = 64;

constexpr int exitAllRendered = 0;
constexpr int exitSomeFailed = 1;

// Renders every input on a work queue of `jobs` threads and reports in input
// order as the results come in: JSON lines or descriptions on standard output,
// one line per failure on standard error. Every output is made durable once, at the end.
// A failed write to standard output is a failure too.
int runBatch(const BatchOptions &options);

#endif
