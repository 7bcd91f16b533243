#ifndef ORVINDEL_GAMEFILE_GAMEFILEREADER_H
#define ORVINDEL_GAMEFILE_GAMEFILEREADER_H

#include "gamefile/factsreader.h"
#include "gamefile/filefacts.h"
#include "gamefile/fileformat.h"
#include "gamefile/grid.h"
#include "gamefile/savedgamelayout.h"
#include "gamefile/scenarioblocklayout.h"
#include "gamefile/scenariolayout.h"

#include <QString>

#include <memory>

class ByteSource;
class Exploder;
class QThread;

// Everything a minimap is drawn from. After a failed read any grid may be
// missing; after a successful one all four are there.
struct MapLayout
{
    bool savedGame = false; // the kind marker at bytes 4 to 7 was non-zero
    std::unique_ptr<ShortGrid> graphic;
    std::unique_ptr<ByteGrid> footprint;
    std::unique_ptr<ShortGrid> terrain;
    std::unique_ptr<ByteGrid> variant;
    std::unique_ptr<FigurePosition[]> figures; // saved games only: figureCapacity entries
    qint32 mapSize = 0;                        // N, the side of the playable square
    quint8 climate = 0;                        // the climate byte as stored
    // A scenario of the open engines' newer format ("VERSION\0" first), whose
    // layout follows its scenario version; the caller has told both.
    bool newerScenario = false;
    qint32 scenarioVersion = 1;  // 1: the game's own layout of the scenario block
    qint32 resourceVersion = -1; // read from a newer file that has one; -1: none
    // Asked for by the caller: a saved game's building grid and building list
    // are read too, for drawing with the graphic class they give.
    bool readBuildings = false;
    std::unique_ptr<ShortGrid> buildingIds; // the building on each tile, 0 for none
    QByteArray buildings;                   // the decoded building list
    int buildingRecordSize = 0;             // bytes per record of that list
};

// What stopped a read, for the words of a failure reason.
enum class ReadFailure
{
    None,
    NotOpened, // the file could not be opened
    Contents,  // the file's bytes: it ends early, a stream does not decode
    Device,    // the system could not read the file
    Cancelled  // the job's thread was asked to stop
};

// Reads one Caesar 3 game file. Failure is sticky: the first read that fails clears
// `ok`, and from then on every operation returns 0 or null without touching the
// file, so a caller runs a fixed sequence of reads and tests `ok` once at its end.
class GameFileReader
{
public:
    // Reads the file's bytes from `source`, which the caller owns and keeps
    // for as long as the reader reads. Null when the file could not be opened,
    // with the system's words for why in `openFailure`; opened() then says so.
    explicit GameFileReader(ByteSource *source, const QString &openFailure = QString());
    GameFileReader(const GameFileReader &) = delete;
    GameFileReader &operator=(const GameFileReader &) = delete;

    // Whether the file could be opened; when not, `ok` is cleared and the
    // failure reason says so.
    bool opened();
    // Bytes 4 to 7, the kind marker: true for a saved game (non-zero), false for a
    // scenario (zero). The file's name plays no part.
    bool readKind() { return readKindMarker().savedGame(); }
    // The same read, with bytes 0 to 3 too, which tell the open engines' newer
    // scenarios apart.
    KindMarker readKindMarker();
    // The grids, the map size, the climate and, for a saved game, the figure
    // list, as laid out in a file of that kind. With `facts`, the same walk also
    // reads what the file says about itself, its texts decoded from the code
    // page `textEncoding`. Damaged facts do not clear `ok`: their reason goes to
    // facts->error, and the minimap stands. A saved game's walk then goes on
    // past the climate byte to the scenario name.
    void readLayout(MapLayout &layout, FileFacts *facts = nullptr,
                    const QByteArray &textEncoding = defaultTextEncoding);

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

    // Parts of the saved-game walk: items 7 to 11 (the variant grid), 12 to 17 (the
    // figure list) and 18 to 41 (the map size and the climate).
    ByteGrid *readSavedVariantGrid();
    FigurePosition *readFigureList();
    void readSavedMapInfo(qint32 &mapSize, quint8 &climate);

    // From now on the job stops, failing, soon after an interruption of this
    // thread is requested (QThread::requestInterruption): it looks between
    // items and between blocks of decoding.
    void stopWhenInterrupted(const QThread *thread) { interruptible = thread; }

    // Why reading failed, in plain words, e.g. "figure list: Unexpected EOF";
    // empty while nothing failed. The window never shows it.
    QString failureReason() const { return reason; }
    // What stopped the reading; None while nothing failed.
    ReadFailure failure() const { return failedBy; }
    // The number of the saved-game item that reading failed in, 0 when it
    // failed elsewhere (the kind marker, a scenario, a map size field's step).
    int failedSavedItem() const { return failedItem; }

    // Up to `length` bytes from the start of the file and its size in bytes, for
    // telling what a file that failed is. Neither moves the position nor touches
    // `ok`; both give nothing when the file could not be opened.
    QByteArray head(qint64 length);
    qint64 fileSize() const;

    const int gridSide = 162;        // width and height of every grid
    const int figureCapacity = 1000; // records in a saved game's figure list
    bool ok = true;                  // no read has failed yet

private:
    // Clears `ok`; the first failure alone is kept, with the item being read.
    void fail(const QString &why, ReadFailure kind = ReadFailure::Contents);
    // A read that got `delivered` bytes instead of all it asked for.
    void failRead(qint64 delivered);
    // Names the item that the following reads belong to, for failureReason(): a
    // step of its own, or an item of the saved-game table. Stops the job here
    // when its thread is asked to.
    void beginItem(const char *name);
    void beginItem(const SavedGameItem &savedItem);
    // Fails when the job's thread has been asked to stop; false then.
    bool checkInterruption();
    // Decodes and drops the rest of the stream, a block at a time, so that a
    // long stream does not hold up a job that is asked to stop.
    void finishStream(Exploder &decoder);
    // Moves to an absolute position; see gamefilereader.cpp.
    void seekTo(qint64 position);

    // Walks items first to last of the saved-game table, taking into the layout
    // what the minimap needs and stepping over the rest.
    void readSavedItems(int first, int last, MapLayout &layout);
    // Takes one item that the minimap uses, stored as given, into the layout.
    void readUsedItem(MinimapUse use, ItemStorage storage, qint64 start, MapLayout &layout);
    // The map size and the climate, fields of the scenario block at `start`,
    // and with facts the whole block, laid out as `block` says.
    void readScenarioFields(qint64 start, const ScenarioBlockLayout &block, MapLayout &layout);
    // A newer scenario: plain pieces one after another from offset 8.
    void readNewerScenario(MapLayout &layout);
    // The count of requests in the piece that follows a newer scenario block,
    // or why it cannot be had.
    QString readRequestsPiece(int *requests);
    // A number that only the facts need: false, with `ok` left as it is, when
    // the file ends before it.
    bool readFactsInt32(qint32 *value);
    // gridSide x gridSide cells of 32 bits stored plainly, their low 16 bits
    // kept: the newer formats' wide terrain.
    ShortGrid *readRawWideGrid();
    // Reads an item that the derived graphic class takes into the layout.
    void readGraphicClassItem(const SavedGameItem &savedItem, MapLayout &layout);
    // A compressed chunk decoded to `size` bytes, or stored plainly; a stream
    // that ends early leaves zeros after its end, one that fails clears `ok`.
    QByteArray readChunkBytes(int size);
    // Steps over an item the minimap does not read.
    void skipItem(const SavedGameItem &savedItem);
    // Reads an item that only the facts take, and moves past it exactly as
    // skipItem would, whatever its contents.
    void readFactsItem(const SavedGameItem &savedItem);
    // Up to `length` bytes from here, ending where a skip of `length` would.
    QByteArray peek(qint64 length);
    // Up to `length` bytes from here, fewer at the end of the file; `ok` is
    // not touched.
    QByteArray readBytes(qint64 length);
    // Whether the position is at the end of the file.
    bool atEnd() const;
    // Keeps the first reason why some of the facts could not be read.
    void factsFailed(const QString &why);
    FigurePosition *readFigureRecords();

    // The raw and the compressed grid readers, for either cell size.
    template <typename Cell> Grid<Cell> *readRawGrid();
    template <typename Cell> Grid<Cell> *readCompressedGrid();
    template <typename Cell> Grid<Cell> *readGrid(ItemStorage storage);
    // gridSide x gridSide cells from the file as they are, row by row.
    template <typename Cell> void readCellsPlainly(Grid<Cell> &grid);

    // An item as failure reasons name it; worded only when a read fails.
    struct ItemLabel
    {
        const char *name = nullptr;               // a step's own name
        const SavedGameItem *savedItem = nullptr; // or an item of the table
        bool isSet() const { return name || savedItem; }
        QString text() const;
    };

    // The facts of the walk, when asked for: where they go, the code page of the
    // texts, the city's facts as they come together, and which of their four
    // items have been read.
    FileFacts *facts = nullptr;
    QByteArray textEncoding;
    CityFacts city;
    int cityItemsRead = 0;
    bool minimapRead = false; // the walk has passed the climate byte

    ByteSource *source;                     // the file's bytes; null when it could not be opened
    QString openFailure;                    // why it could not be opened, in the system's words
    const QThread *interruptible = nullptr; // the thread whose interruption stops the job
    ItemLabel item;                         // the item being read
    ItemLabel skippedPastEnd;               // the item whose skip left the file, if any
    bool kindMarkerItem = false;            // the item being read is the kind marker
    QString reason;
    ReadFailure failedBy = ReadFailure::None;
    int failedItem = 0; // see failedSavedItem()
};

#endif
