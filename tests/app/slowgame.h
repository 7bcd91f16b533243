#ifndef ORVINDEL_TESTS_APP_SLOWGAME_H
#define ORVINDEL_TESTS_APP_SLOWGAME_H

// A saved game that takes long to load: its graphic grid is a compressed chunk
// of `zeroBytes` bytes of plain zero bits (each 9 of them a literal 0) before
// the end-of-stream code, all of which the job decodes. The zeros are a hole
// in a sparse file, so even a 2 GB game costs no disk space. This makes "a
// load is still running" a state that lasts, in the way a user meets it.

#include "gamefilebuilder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace SlowGame {

// zeroBytes is a multiple of 9, so that the literals end on a byte boundary
// and the end-of-stream code (01 ff, see GameFileBuilder::implode) follows.
// A game that is not `complete` ends after that chunk, so its load fails.
inline bool write(const QString &path, qint64 zeroBytes, bool complete)
{
    using namespace GameFileBuilder;
    if (zeroBytes % 9 != 0 || zeroBytes + 4 > 0x7FFFFFFF)
        return false;
    const QVector<QByteArray> items = savedGameItems(TestMap::patterned());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write(items[0] + items[1] + int32(qint32(zeroBytes + 4)) +
                         QByteArray::fromHex("0004")) > 0;
    ok = ok && file.seek(file.pos() + zeroBytes) && file.write(QByteArray::fromHex("01ff")) == 2;
    for (int i = 3; complete && ok && i < items.size(); ++i)
        ok = file.write(items[i]) == items[i].size();
    return ok;
}

// Whether this process holds the file open, i.e. a load of it still runs.
inline bool isOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd :
         QDir(QStringLiteral("/proc/self/fd"))
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == wanted)
            return true;
    return false;
}

} // namespace SlowGame

#endif
