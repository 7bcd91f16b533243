#include "app/folderneighbours.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

QCollator fileManagerOrder()
{
    // The C locale (no LANG set) compares code points and ignores the numeric
    // mode, so take a real language's order there.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Names that the collator holds equal ("Rome.sav", "rome.sav") still need one
// order, so that stepping through them visits each once.
bool before(const QCollator &collator, const QString &a, const QString &b)
{
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

bool isGameFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".map"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".sav"), Qt::CaseInsensitive);
}

} // namespace

FolderNeighbours::FolderNeighbours(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        folder = info.absoluteFilePath();
    } else {
        folder = info.absolutePath();
        current = info.fileName();
    }
    // Regular files only (a folder named "x.sav" is no game file), hidden ones
    // left out as a file manager does.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : entries)
        if (isGameFileName(name))
            files.append(name);
    const QCollator collator = fileManagerOrder();
    std::sort(files.begin(), files.end(),
              [&](const QString &a, const QString &b) { return before(collator, a, b); });
}

QString FolderNeighbours::next() const
{
    const QCollator collator = fileManagerOrder();
    for (const QString &name : files)
        if (current.isEmpty() || before(collator, current, name))
            return QDir(folder).filePath(name);
    return QString();
}

QString FolderNeighbours::previous() const
{
    if (current.isEmpty())
        return QString();
    const QCollator collator = fileManagerOrder();
    for (auto name = files.crbegin(); name != files.crend(); ++name)
        if (before(collator, *name, current))
            return QDir(folder).filePath(*name);
    return QString();
}
