#ifndef ORVINDEL_GAMEFILE_CHUNKREADER_H
#define ORVINDEL_GAMEFILE_CHUNKREADER_H

#include "gamefile/bytereader.h"
#include "gamefile/savedgamelayout.h"
#include "map/grid.h"

#include <string>
#include <vector>

class Exploder;

// Reading the items of a game file above the bare bytes: grids stored plainly,
// and the compressed chunks of saved games (a signed 32-bit length L, then L
// bytes of a DCL implode stream, or, with L = 0x80000000, the decoded bytes as
// they are). Where an item of the saved-game table lies is worked out here
// once, for every walk over the table.
class ChunkReader : public ByteReader
{
public:
    using ByteReader::ByteReader;

    // gridSide x gridSide cells stored plainly, row by row.
    ShortGrid *readRawShortGrid();
    ByteGrid *readRawByteGrid();

    // Compressed chunks: a signed 32-bit length L, then L bytes of DCL implode data.
    void skipCompressedChunk();
    ShortGrid *readCompressedShortGrid();
    ByteGrid *readCompressedByteGrid();

    const int gridSide = gameGridSide; // width and height of every grid

protected:
    // Where the item at the position lies: for a chunk, its length field is
    // read, and the position is left where its data starts. The one rule for
    // a length field: 0x80000000, and for the items that allow it a length of 0
    // or less, means the item's decoded size follows plainly; any other length
    // is used as stored, so that a negative one reaches back.
    SavedGameItemSpan itemSpan(const SavedGameItem &savedItem);
    // Moves to where the item's span ends, without decoding anything.
    void stepOver(const SavedGameItemSpan &span);
    // Steps over an item the walk does not read.
    void skipItem(const SavedGameItem &savedItem) { stepOver(itemSpan(savedItem)); }

    // A grid of either cell size, stored plainly or as a chunk.
    template <typename Cell> Grid<Cell> *readGrid(ItemStorage storage);
    // gridSide x gridSide cells of 32 bits stored plainly, their low 16 bits
    // kept: the newer formats' wide terrain.
    ShortGrid *readRawWideGrid();
    // A compressed chunk decoded to `size` bytes, or stored plainly; a stream
    // that ends early leaves zeros after its end, one that fails clears `ok`.
    std::vector<unsigned char> readChunkBytes(int size);
    // The `size` bytes that the span's data decodes to (or holds, when plain),
    // zeros after a stream's early end, without touching `ok`: a stream that
    // fails gives why in `why`. The position is left where the decoding
    // stopped.
    std::vector<unsigned char> decodeSpan(const SavedGameItemSpan &span, int size,
                                          std::string *why);
    // Decodes and drops the rest of the stream, a block at a time, so that a
    // long stream does not hold up a job that is asked to stop.
    void finishStream(Exploder &decoder);

private:
    template <typename Cell> Grid<Cell> *readRawGrid();
    template <typename Cell> Grid<Cell> *readCompressedGrid();
};

#endif
