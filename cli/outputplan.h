#ifndef ORVINDEL_CLI_OUTPUTPLAN_H
#define ORVINDEL_CLI_OUTPUTPLAN_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Where the image of one input goes, or why it cannot be written. Paths are
// the exact bytes of the command line.
struct PlannedOutput
{
    QByteArray path;       // the PNG to write; empty when no image is written
    QString conflict;      // non-empty: the input fails with this reason, nothing is written
    bool upToDate = false; // asked with skipExisting: the image is already newer than its input
    // Nothing stood at path when the plan looked (a link that leads nowhere
    // counts as nothing): the image is written without another look first.
    bool nameFree = false;
};

// The name of the PNG for a game file: the file's name with its last suffix
// replaced by ".png" (or ".png" appended when it has none; with wholeName,
// always appended), in `folder`, or next to the file when folder is empty.
QByteArray pngNameFor(const QByteArray &input, const QByteArray &folder = QByteArray(),
                      bool wholeName = false);

// The outputs of one run, in input order, settled before any file is read.
// `output` is the -o value (empty: next to each file); it is taken as a folder
// when it names an existing folder, ends in a slash, or when asFolder is set.
// - When the folder that -o names (or the folder of the file it names) does not
//   exist, every input fails with a reason that says so.
// - Each image is named after its file with the last suffix replaced. Inputs
//   whose images would share a file are each named after their whole file name
//   instead (city.map.png, city.sav.png), whatever their order; inputs that
//   still share one (the same name from two folders into one) all fail, each
//   naming another of them.
// - No output may be one of the inputs.
// - With skipExisting, an output that is up to date with its input (see
//   isUpToDate) is marked so.
// Files are compared by device and inode, each folder is looked up once, and
// the work grows linearly with the number of inputs; the looks at each input
// and output run on up to `threads` threads at once.
QVector<PlannedOutput> planOutputs(const QList<QByteArray> &inputs, const QByteArray &output,
                                   bool asFolder, int threads = 1, bool skipExisting = false);

#endif
