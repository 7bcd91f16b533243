#ifndef ORVINDEL_CLI_OUTPUTPLAN_H
#define ORVINDEL_CLI_OUTPUTPLAN_H

#include <QString>
#include <QStringList>
#include <QVector>

// Where the image of one input goes, or why it cannot be written.
struct PlannedOutput
{
    QString path;     // the PNG to write; empty when no image is written
    QString conflict; // non-empty: the input fails with this reason, nothing is written
};

// The name of the PNG for a game file: the file's name with its last suffix
// replaced by ".png" (or ".png" appended when it has none), in `folder`, or
// next to the file when folder is empty.
QString pngNameFor(const QString &input, const QString &folder = QString());

// The outputs of one run, in input order. `output` is the -o value (empty: next
// to each file); it is taken as a folder when it names an existing folder or
// when asFolder is set. No two inputs are given the same file, and no output
// may be one of the inputs: a later input that would overwrite an earlier
// input's output gets a conflict instead.
QVector<PlannedOutput> planOutputs(const QStringList &inputs, const QString &output, bool asFolder);

#endif
