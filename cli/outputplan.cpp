#include "cli/outputplan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// One spelling for every path that names the same file, so that "a.png",
// "./a.png" and a path through a symbolic link to the folder compare equal.
QString fileKey(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = info.absoluteDir().canonicalPath();
    if (!folder.isEmpty())
        return folder + QLatin1Char('/') + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

QString pngNameFor(const QString &input, const QString &folder)
{
    const QFileInfo info(input);
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString name = (dot > 0 ? fileName.left(dot) : fileName) + QStringLiteral(".png");
    if (!folder.isEmpty())
        return QDir(folder).filePath(name);
    // Next to the file, spelled the way the user spelled the file.
    const qsizetype slash = input.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : input.left(slash + 1) + name;
}

QVector<PlannedOutput> planOutputs(const QStringList &inputs, const QString &output, bool asFolder)
{
    const bool intoFolder = !output.isEmpty() && (asFolder || QFileInfo(output).isDir());

    QHash<QString, int> inputIndex; // file key -> first input of that file
    for (int i = 0; i < inputs.size(); ++i)
        if (!inputIndex.contains(fileKey(inputs[i])))
            inputIndex.insert(fileKey(inputs[i]), i);

    QVector<PlannedOutput> plan(inputs.size());
    QHash<QString, int> claimed; // file key -> input that writes it
    for (int i = 0; i < inputs.size(); ++i) {
        PlannedOutput &planned = plan[i];
        if (output.isEmpty() || intoFolder)
            planned.path = pngNameFor(inputs[i], intoFolder ? output : QString());
        else
            planned.path = output;
        const QString key = fileKey(planned.path);
        if (inputIndex.contains(key)) {
            planned.conflict = QStringLiteral("the output %1 would replace the input file %2")
                                   .arg(planned.path, inputs[inputIndex.value(key)]);
        } else if (claimed.contains(key)) {
            planned.conflict = QStringLiteral("the output %1 is already written for %2")
                                   .arg(planned.path, inputs[claimed.value(key)]);
        } else {
            claimed.insert(key, i);
        }
        if (!planned.conflict.isEmpty())
            planned.path.clear();
    }
    return plan;
}
