#include "gamefile/gamefilereader.h"

#include "gamefile/cellrow.h"

#include <QFile>
#include <QIODevice>

#include <vector>

// Item names that more than one layout uses. A failure reason reads "ITEM: WHY".
const char GameFileReader::kindMarkerItem[] = "kind marker";

FileHolder::FileHolder(const QString &path) : device(new QFile(path))
{
    // Whether the open worked is judged by the job through isReadable().
    device->open(QIODevice::ReadOnly);
}

FileHolder::FileHolder(QIODevice *openDevice) : device(openDevice) {}

FileHolder::~FileHolder()
{
    delete device; // closes the file
}

GameFileReader::GameFileReader(const QString &path) : FileHolder(path) {}

GameFileReader::GameFileReader(QIODevice *openDevice) : FileHolder(openDevice)
{
    // Without a device there is nothing to read: every operation is a no-op and
    // the job reports the file as not openable.
    if (!device)
        ok = false;
}

void GameFileReader::fail(const QString &why)
{
    if (!ok)
        return;
    ok = false;
    // A skip that went past the end of the file does not fail by itself; the read
    // after it does. The item that the file ended in is the skipped one.
    const char *where = skippedPastEnd ? skippedPastEnd : item;
    reason = where ? QStringLiteral("%1: %2").arg(QLatin1String(where), why) : why;
}

void GameFileReader::failRead(qint64 delivered)
{
    if (delivered < 0 && !device->errorString().isEmpty()) {
        fail(device->errorString());
        return;
    }
    if (item == kindMarkerItem)
        fail(QStringLiteral("the file is shorter than 8 bytes"));
    else
        fail(QStringLiteral("the file ends early"));
}

void GameFileReader::seekTo(qint64 position)
{
    if (!ok)
        return;
    // The outcome is not examined: a position outside the file shows up as a
    // failed read afterwards. A QFile may stand beyond its end, a read-only
    // QBuffer refuses to; there the position goes to the end instead, so that the
    // next read fails on both kinds of device alike.
    const bool beyondEnd = !device->isSequential() && position > device->size();
    if (!device->seek(position) && beyondEnd)
        device->seek(device->size());
    // The first skip that left the file names the item the file ends in; later
    // skips beyond the end keep it.
    if (!beyondEnd)
        skippedPastEnd = nullptr;
    else if (!skippedPastEnd)
        skippedPastEnd = item;
}

qint32 GameFileReader::readInt32()
{
    if (!ok)
        return 0;
    unsigned char bytes[4];
    const qint64 delivered = device->read(reinterpret_cast<char *>(bytes), 4);
    if (delivered != 4) {
        failRead(delivered);
        return 0;
    }
    return qint32(quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
                  quint32(bytes[3]) << 24);
}

quint16 GameFileReader::readUInt16()
{
    if (!ok)
        return 0;
    unsigned char bytes[2];
    const qint64 delivered = device->read(reinterpret_cast<char *>(bytes), 2);
    if (delivered != 2) {
        failRead(delivered);
        return 0;
    }
    return quint16(bytes[0] | bytes[1] << 8);
}

quint8 GameFileReader::readByte()
{
    if (!ok)
        return 0;
    char byte = 0;
    if (!device->getChar(&byte)) {
        failRead(device->atEnd() ? 0 : -1);
        return 0;
    }
    return quint8(byte);
}

void GameFileReader::skip(int n)
{
    if (!ok)
        return;
    seekTo(device->pos() + qint64(n));
}

// Both raw grids: gridSide x gridSide cells, row by row, each row from x = 0 up.
// The rows are read whole; the cells come out as if read one by one: when the
// file ends inside the grid, `ok` is cleared, the cell it ends in and every later
// cell are 0, and the grid is still returned (the job discards it).
template <typename Cell> Grid<Cell> *GameFileReader::readRawGrid()
{
    if (!ok)
        return nullptr;
    if (device->atEnd()) {
        failRead(0);
        return nullptr;
    }
    auto *grid = new Grid<Cell>(gridSide, gridSide);
    const qint64 rowBytes = qint64(gridSide) * qint64(sizeof(Cell));
    std::vector<unsigned char> row(std::size_t(rowBytes), 0);
    for (int y = 0; y < gridSide; ++y) {
        qint64 delivered = 0;
        if (ok) {
            delivered = device->read(reinterpret_cast<char *>(row.data()), rowBytes);
            if (delivered != rowBytes)
                failRead(delivered);
            // Only whole cells count: the cell that the file ends in becomes 0.
            delivered = delivered < 0 ? 0 : delivered - delivered % qint64(sizeof(Cell));
        }
        storeCellRow(*grid, y, row.data(), delivered);
    }
    return grid;
}

ShortGrid *GameFileReader::readRawShortGrid()
{
    return readRawGrid<quint16>();
}

ByteGrid *GameFileReader::readRawByteGrid()
{
    return readRawGrid<quint8>();
}
