// Compressed chunks of a saved game: a signed 32-bit little-endian length L, then
// L bytes of a PKWare DCL implode stream (two header bytes and the bit stream up
// to its end-of-stream code). The decoded size is not stored; the chunk's role
// fixes it. Grids stored plainly are read here too, with the same cells.

#include "gamefile/chunkreader.h"

#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/littleendian.h"

#include <cstring>
#include <memory>

void ChunkReader::skipCompressedChunk()
{
    if (!ok)
        return;
    // L is used as stored: a negative L moves backwards. A failed read of L
    // leaves it 0 and the position where it is.
    const std::int32_t length = readInt32();
    skip(length);
}

// Both compressed grids. The decoder starts directly after the length field; the
// grid is filled row by row. A stream that ends early gives 0 for the bytes
// beyond its end; a stream that fails leaves no grid behind. The reader does not
// seek afterwards: the next read starts where the decoder stopped taking input,
// for a well-formed chunk just after it.
template <typename Cell> Grid<Cell> *ChunkReader::readCompressedGrid()
{
    if (!ok)
        return nullptr;
    if (atEnd()) {
        failRead(0);
        return nullptr;
    }
    // A failed read of L leaves it 0, so the decoder below fails at once.
    const std::int32_t length = readInt32();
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
    const std::size_t cellCount = std::size_t(gridSide) * gridSide;
    const int gridBytes = int(cellCount * std::size_t(sizeof(Cell)));
    auto *bytes = reinterpret_cast<unsigned char *>(grid->data());
    const int delivered = decoder.read(bytes, gridBytes);
    std::memset(bytes + delivered, 0, std::size_t(gridBytes - delivered));
    fromLittleEndianInPlace(grid->data(), cellCount);
    // Decodes and drops whatever the stream holds beyond the grid.
    finishStream(decoder);
    if (!ok || decoder.hasError()) {
        delete grid;
        fail(decoder.errorString());
        return nullptr;
    }
    return grid;
}

ShortGrid *ChunkReader::readCompressedShortGrid()
{
    return readCompressedGrid<std::uint16_t>();
}

ByteGrid *ChunkReader::readCompressedByteGrid()
{
    return readCompressedGrid<std::uint8_t>();
}

std::vector<unsigned char> ChunkReader::readChunkBytes(int size)
{
    if (!ok)
        return {};
    const std::int32_t length = readInt32();
    if (!ok)
        return {};
    std::vector<unsigned char> bytes(std::size_t(size), 0);
    if (length == plainChunkLength) {
        const std::int64_t delivered = source->read(bytes.data(), size);
        if (delivered != size) {
            failRead(delivered);
            return {};
        }
        return bytes;
    }
    Exploder decoder(source, length, false);
    // Bytes that the stream no longer produces stay 0.
    decoder.read(bytes.data(), size);
    finishStream(decoder);
    if (!ok || decoder.hasError()) {
        fail(decoder.errorString());
        return {};
    }
    return bytes;
}

// Both raw grids: gridSide x gridSide cells, row by row. When the file ends
// inside the grid, `ok` is cleared and the grid is still returned (the job
// discards it).
template <typename Cell> Grid<Cell> *ChunkReader::readRawGrid()
{
    if (!ok)
        return nullptr;
    if (atEnd()) {
        failRead(0);
        return nullptr;
    }
    auto *grid = new Grid<Cell>(gridSide, gridSide);
    readCellsPlainly(*grid);
    return grid;
}

ShortGrid *ChunkReader::readRawShortGrid()
{
    return readRawGrid<std::uint16_t>();
}

ByteGrid *ChunkReader::readRawByteGrid()
{
    return readRawGrid<std::uint8_t>();
}

template <typename Cell> Grid<Cell> *ChunkReader::readGrid(ItemStorage storage)
{
    if (storage == ItemStorage::Plain)
        return readRawGrid<Cell>();
    return readCompressedGrid<Cell>();
}

template Grid<std::uint8_t> *ChunkReader::readGrid<std::uint8_t>(ItemStorage storage);
template Grid<std::uint16_t> *ChunkReader::readGrid<std::uint16_t>(ItemStorage storage);

ShortGrid *ChunkReader::readRawWideGrid()
{
    std::unique_ptr<Grid<std::uint32_t>> wide(readRawGrid<std::uint32_t>());
    if (!wide)
        return nullptr;
    auto *grid = new ShortGrid(gridSide, gridSide);
    for (int y = 0; y < gridSide; ++y)
        for (int x = 0; x < gridSide; ++x)
            grid->rows[y][x] = std::uint16_t(wide->rows[y][x] & 0xFFFF);
    return grid;
}

void ChunkReader::finishStream(Exploder &decoder)
{
    constexpr int block = 1 << 20;
    while (!decoder.atEnd() && !decoder.hasError() && checkInterruption())
        decoder.skip(block);
}

SavedGameItemSpan ChunkReader::itemSpan(const SavedGameItem &savedItem)
{
    SavedGameItemSpan span;
    span.number = savedItem.number;
    if (savedItem.storage == ItemStorage::Plain) {
        span.offset = ok ? position() : 0;
        span.length = savedItem.size;
        return span;
    }
    // A failed read of L leaves it 0 and the position where it is.
    const std::int32_t length = readInt32();
    span.offset = ok ? position() : 0;
    if (length == plainChunkLength || (savedItem.nonPositiveLengthIsPlain && length <= 0)) {
        span.length = savedItem.size;
    } else {
        span.length = length;
        span.compressed = true;
    }
    return span;
}

void ChunkReader::stepOver(const SavedGameItemSpan &span)
{
    if (!ok)
        return;
    seekTo(span.offset + span.length);
}

std::vector<unsigned char> ChunkReader::decodeSpan(const SavedGameItemSpan &span, int size,
                                                   std::string *why)
{
    if (!span.compressed)
        return peek(size);
    std::vector<unsigned char> bytes(std::size_t(size), 0);
    Exploder decoder(source, int(span.length), false);
    decoder.read(bytes.data(), size);
    finishStream(decoder);
    if (decoder.hasError())
        *why = decoder.errorString();
    return bytes;
}
