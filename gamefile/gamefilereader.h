#ifndef ORVINDEL_GAMEFILE_GAMEFILEREADER_H
#define ORVINDEL_GAMEFILE_GAMEFILEREADER_H

#include "gamefile/grid.h"

#include <QString>

class IndexedImage;
class QIODevice;

// Owns the game file of one load.
class FileHolder
{
public:
    // Creates a QFile for the path and opens it read-only; whether that worked is
    // judged later through QIODevice::isReadable().
    explicit FileHolder(const QString &path);
    // Takes ownership of an already opened device (a QBuffer in tests and fuzzers).
    explicit FileHolder(QIODevice *device);
    ~FileHolder();
    FileHolder(const FileHolder &) = delete;
    FileHolder &operator=(const FileHolder &) = delete;

protected:
    QIODevice *device; // the game file, owned
};

// What the last createMinimap() found in the file, for callers that report more
// than the picture (the command-line renderer's --info).
struct MapFacts
{
    bool savedGame = false; // the kind marker at bytes 4 to 7 was non-zero
    qint32 mapSize = 0;     // N, the side of the playable square
    int climate = 0;        // the climate byte, sign-extended
    int figuresDrawn = 0;   // figure list entries that the overlay drew
};

// Reads one Caesar 3 game file. Failure is sticky: the first read that fails clears
// `ok`, and from then on every operation returns 0 or null without touching the
// file, so a caller runs a fixed sequence of reads and tests `ok` once at its end.
class GameFileReader : public FileHolder
{
public:
    explicit GameFileReader(const QString &path);
    explicit GameFileReader(QIODevice *device);

    // Primitive reads of little-endian numbers and relative skips.
    qint32 readInt32();
    quint16 readUInt16();
    quint8 readByte();
    void skip(int n);

    // gridSide x gridSide cells stored plainly, row by row.
    ShortGrid *readRawShortGrid();
    ByteGrid *readRawByteGrid();

    // Compressed chunks: a signed 32-bit length L, then L bytes of DCL implode data.
    void skipCompressedChunk();
    ShortGrid *readCompressedShortGrid();
    ByteGrid *readCompressedByteGrid();

    // The steps that only saved games take.
    ByteGrid *readSavedVariantGrid();
    FigurePosition *readFigureList();
    void readSavedMapInfo(qint32 &mapSize, quint8 &climate);

    // The minimap job: a new image, or null when the file yields none. Without
    // figures a saved game is still read whole, but only its terrain is drawn.
    IndexedImage *createMinimap(bool drawFigures = true);

    // Why the job failed, in plain words, e.g. "figure list: Unexpected EOF";
    // empty while nothing failed. The window never shows it.
    QString failureReason() const { return reason; }
    // What the last createMinimap() read; valid when it returned an image.
    MapFacts facts() const { return mapFacts; }

    const int gridSide = 162;        // width and height of every grid
    const int figureCapacity = 1000; // records in a saved game's figure list
    bool ok = true;                  // no read has failed yet

private:
    // Clears `ok`; the first failure alone is kept, with the item being read.
    void fail(const QString &why);
    // A read that got `delivered` bytes instead of all it asked for.
    void failRead(qint64 delivered);
    // Names the item that the following reads belong to, for failureReason().
    void beginItem(const char *name) { item = name; }
    // Moves the device to an absolute position; see gamefilereader.cpp.
    void seekTo(qint64 position);

    // The raw and the compressed grid readers, for either cell size.
    template <typename Cell> Grid<Cell> *readRawGrid();
    template <typename Cell> Grid<Cell> *readCompressedGrid();

    static const char kindMarkerItem[];

    const char *item = nullptr;           // the item being read, for the failure reason
    const char *skippedPastEnd = nullptr; // the item whose skip left the file, if any
    QString reason;
    MapFacts mapFacts;
};

#endif
