// The steps that only saved games take. A saved game is a sequence of items, each
// starting where the previous one ends; "chunk" is a compressed chunk (a 32-bit
// length L and L bytes of implode data, see compressedchunk.cpp):
//
//   1, 2    two 32-bit integers; the second is the kind marker, non-zero here
//   3       chunk: graphic grid, 162 x 162 cells of 16 bits
//   4       chunk: footprint grid, 162 x 162 cells of 8 bits
//   5       chunk, skipped
//   6       chunk: terrain grid, 162 x 162 cells of 16 bits
//   7-10    four chunks, skipped
//   11      variant grid, 162 x 162 cells of 8 bits stored plainly
//   12-16   five chunks, skipped
//   17      chunk: figure list, 1000 records of 128 bytes
//   18      32-bit length a, then a bytes if a > 0, otherwise 1200 bytes; skipped
//   19, 20  two chunks, skipped
//   21      12 bytes, skipped
//   22      chunk, skipped
//   23      70 bytes, skipped
//   24      chunk, skipped
//   25      208 bytes, skipped
//   26      chunk, skipped
//   27      788 bytes, skipped
//   28      32-bit map size N
//   29      1312 bytes, skipped
//   30      climate byte; the rest of the file is not read
//
// Skipped chunks are never decoded, so damage inside them goes unnoticed as long
// as their length fields are right.

#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"

#include <algorithm>

ByteGrid *GameFileReader::readSavedVariantGrid()
{
    static const char *const skipped[] = {"item 7 (skipped chunk)", "item 8 (skipped chunk)",
                                          "item 9 (skipped chunk)", "item 10 (skipped chunk)"};
    if (!ok)
        return nullptr;
    for (const char *name : skipped) {
        beginItem(name);
        skipCompressedChunk();
    }
    beginItem("variant grid");
    return readRawByteGrid();
}

FigurePosition *GameFileReader::readFigureList()
{
    static const char *const skipped[] = {"item 12 (skipped chunk)", "item 13 (skipped chunk)",
                                          "item 14 (skipped chunk)", "item 15 (skipped chunk)",
                                          "item 16 (skipped chunk)"};
    if (!ok)
        return nullptr;
    for (const char *name : skipped) {
        beginItem(name);
        skipCompressedChunk();
    }
    beginItem("figure list");
    auto *figures = new FigurePosition[figureCapacity];
    // Unlike the grids, no end-of-file test comes first: a failed read of L leaves
    // it 0 and the decoder fails at once.
    const qint32 length = readInt32();
    Exploder decoder(device, length, false);
    // Each record is 128 bytes: type at 10 (16 bits), tile column at 20 and tile
    // row at 21. Records are taken from the decoder a batch at a time, since each
    // request has a cost of its own; bytes that the stream no longer produces
    // count as 0, so after an early end the entries are of type 0 at (0, 0).
    constexpr int recordSize = 128;
    constexpr int recordsPerBatch = 32;
    unsigned char batch[recordSize * recordsPerBatch];
    for (int first = 0; first < figureCapacity && !decoder.hasError(); first += recordsPerBatch) {
        const int records = qMin(recordsPerBatch, figureCapacity - first);
        const int delivered = decoder.read(batch, records * recordSize);
        std::fill(batch + delivered, batch + records * recordSize, 0);
        for (int r = 0; r < records; ++r) {
            const unsigned char *record = batch + r * recordSize;
            FigurePosition &figure = figures[first + r];
            figure.type = quint16(record[10] | record[11] << 8);
            figure.x = record[20];
            figure.y = record[21];
        }
    }
    decoder.skipToEnd();
    if (decoder.hasError()) {
        delete[] figures;
        fail(decoder.errorString());
        return nullptr;
    }
    return figures;
}

void GameFileReader::readSavedMapInfo(qint32 &mapSize, quint8 &climate)
{
    static const char *const chunks19To20[] = {"item 19 (skipped chunk)",
                                               "item 20 (skipped chunk)"};
    if (!ok)
        return;
    beginItem("item 18 (skipped block)");
    const qint32 blockLength = readInt32();
    skip(blockLength > 0 ? blockLength : 1200);
    for (const char *name : chunks19To20) {
        beginItem(name);
        skipCompressedChunk();
    }
    beginItem("item 21 (12 skipped bytes)");
    skip(12);
    beginItem("item 22 (skipped chunk)");
    skipCompressedChunk();
    beginItem("item 23 (70 skipped bytes)");
    skip(70);
    beginItem("item 24 (skipped chunk)");
    skipCompressedChunk();
    beginItem("item 25 (208 skipped bytes)");
    skip(208);
    beginItem("item 26 (skipped chunk)");
    skipCompressedChunk();
    beginItem("item 27 (788 skipped bytes)");
    skip(788);
    beginItem("map size");
    mapSize = readInt32();
    beginItem("item 29 (1312 skipped bytes)");
    skip(1312);
    beginItem("climate");
    climate = readByte();
}
