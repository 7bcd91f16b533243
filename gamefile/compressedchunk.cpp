// Compressed chunks of a saved game: a signed 32-bit little-endian length L, then
// L bytes of a PKWare DCL implode stream (two header bytes and the bit stream up
// to its end-of-stream code). The decoded size is not stored; the chunk's role
// fixes it.

#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"

#include <QIODevice>

void GameFileReader::skipCompressedChunk()
{
    if (!ok)
        return;
    // L is used as stored: a negative L moves backwards. A failed read of L
    // leaves it 0 and the position where it is.
    const qint32 length = readInt32();
    skip(length);
}

// Fills the grid row by row from the decoder, stopping at the first row after a
// failure. A stream that ends early yields 0 for the cells beyond its end.
template <typename Cell, typename ReadCell>
static void fillGrid(Grid<Cell> &grid, const Exploder &decoder, ReadCell readCell)
{
    for (int y = 0; y < grid.height; ++y) {
        if (decoder.hasError())
            return;
        for (int x = 0; x < grid.width; ++x)
            grid.set(x, y, readCell());
    }
}

ShortGrid *GameFileReader::readCompressedShortGrid()
{
    if (!ok)
        return nullptr;
    if (device->atEnd()) {
        failRead(0);
        return nullptr;
    }
    // A failed read of L leaves it 0, so the decoder below fails at once.
    const qint32 length = readInt32();
    auto *grid = new ShortGrid(gridSide, gridSide);
    Exploder decoder(device, length, false);
    fillGrid(*grid, decoder, [&decoder] { return decoder.readUInt16(); });
    // Decodes and drops whatever the stream holds beyond the grid, so that the
    // device ends up just after the chunk.
    decoder.skipToEnd();
    if (decoder.hasError()) {
        delete grid;
        fail(decoder.errorString());
        return nullptr;
    }
    return grid;
}

ByteGrid *GameFileReader::readCompressedByteGrid()
{
    if (!ok)
        return nullptr;
    if (device->atEnd()) {
        failRead(0);
        return nullptr;
    }
    const qint32 length = readInt32();
    auto *grid = new ByteGrid(gridSide, gridSide);
    Exploder decoder(device, length, false);
    fillGrid(*grid, decoder, [&decoder] { return decoder.readByte(); });
    decoder.skipToEnd();
    if (decoder.hasError()) {
        delete grid;
        fail(decoder.errorString());
        return nullptr;
    }
    return grid;
}
