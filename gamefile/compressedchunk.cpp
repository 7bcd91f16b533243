// Compressed chunks of a saved game: a signed 32-bit little-endian length L, then
// L bytes of a PKWare DCL implode stream (two header bytes and the bit stream up
// to its end-of-stream code). The decoded size is not stored; the chunk's role
// fixes it.

#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"

#include <QtEndian>

#include <cstring>

void GameFileReader::skipCompressedChunk()
{
    if (!ok)
        return;
    // L is used as stored: a negative L moves backwards. A failed read of L
    // leaves it 0 and the position where it is.
    const qint32 length = readInt32();
    skip(length);
}

// Both compressed grids. The decoder starts directly after the length field; the
// grid is filled row by row. A stream that ends early gives 0 for the bytes
// beyond its end; a stream that fails leaves no grid behind. The reader does not
// seek afterwards: the next read starts where the decoder stopped taking input,
// for a well-formed chunk just after it.
template <typename Cell> Grid<Cell> *GameFileReader::readCompressedGrid()
{
    if (!ok)
        return nullptr;
    if (atEnd()) {
        failRead(0);
        return nullptr;
    }
    // A failed read of L leaves it 0, so the decoder below fails at once.
    const qint32 length = readInt32();
    auto *grid = new Grid<Cell>(gridSide, gridSide);
    if (length == plainChunkLength) {
        // Stored plainly: the cells follow as in a raw grid.
        readCellsPlainly(*grid);
        if (!ok) {
            delete grid;
            return nullptr;
        }
        return grid;
    }
    Exploder decoder(source, length, false);
    // The whole grid is decoded straight into its cells in one request: each
    // request has a cost of its own, and the cells come out as if taken row by
    // row. The stream's bytes are little-endian; on a big-endian host the cells
    // are turned into numbers afterwards, on a little-endian one nothing happens.
    const qsizetype cellCount = qsizetype(gridSide) * gridSide;
    const int gridBytes = int(cellCount * qsizetype(sizeof(Cell)));
    auto *bytes = reinterpret_cast<unsigned char *>(grid->data());
    const int delivered = decoder.read(bytes, gridBytes);
    std::memset(bytes + delivered, 0, std::size_t(gridBytes - delivered));
    qFromLittleEndian<Cell>(grid->data(), cellCount, grid->data());
    // Decodes and drops whatever the stream holds beyond the grid.
    finishStream(decoder);
    if (!ok || decoder.hasError()) {
        delete grid;
        fail(QString::fromStdString(decoder.errorString()));
        return nullptr;
    }
    return grid;
}

ShortGrid *GameFileReader::readCompressedShortGrid()
{
    return readCompressedGrid<quint16>();
}

ByteGrid *GameFileReader::readCompressedByteGrid()
{
    return readCompressedGrid<quint8>();
}

QByteArray GameFileReader::readChunkBytes(int size)
{
    if (!ok)
        return QByteArray();
    const qint32 length = readInt32();
    if (!ok)
        return QByteArray();
    QByteArray bytes(size, '\0');
    if (length == plainChunkLength) {
        const qint64 delivered =
            source->read(reinterpret_cast<unsigned char *>(bytes.data()), size);
        if (delivered != size) {
            failRead(delivered);
            return QByteArray();
        }
        return bytes;
    }
    Exploder decoder(source, length, false);
    // Bytes that the stream no longer produces stay 0.
    decoder.read(reinterpret_cast<unsigned char *>(bytes.data()), size);
    finishStream(decoder);
    if (!ok || decoder.hasError()) {
        fail(QString::fromStdString(decoder.errorString()));
        return QByteArray();
    }
    return bytes;
}
