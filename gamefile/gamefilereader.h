#ifndef ORVINDEL_GAMEFILE_GAMEFILEREADER_H
#define ORVINDEL_GAMEFILE_GAMEFILEREADER_H

#include "gamefile/chunkreader.h"
#include "gamefile/factsreader.h"
#include "gamefile/filefacts.h"
#include "gamefile/fileformat.h"
#include "gamefile/savedgamelayout.h"
#include "gamefile/scenarioblocklayout.h"
#include "gamefile/scenariolayout.h"
#include "map/grid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteSource;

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
    std::int32_t mapSize = 0;                  // N, the side of the playable square
    std::uint8_t climate = 0;                  // the climate byte as stored
    // A scenario of the open engines' newer format ("VERSION\0" first), whose
    // layout follows its scenario version; the caller has told both.
    bool newerScenario = false;
    std::int32_t scenarioVersion = 1;  // 1: the game's own layout of the scenario block
    std::int32_t resourceVersion = -1; // read from a newer file that has one; -1: none
    // Asked for by the caller: a saved game's building grid and building list
    // are read too, for drawing with the graphic class they give.
    bool readBuildings = false;
    std::unique_ptr<ShortGrid> buildingIds; // the building on each tile, 0 for none
    std::vector<unsigned char> buildings;   // the decoded building list
    int buildingRecordSize = 0;             // bytes per record of that list
};

// Reads one Caesar 3 game file: the walks over a scenario's fixed offsets and
// over a saved game's item table, on top of the chunk and byte reading below
// them. Failure is sticky: the first read that fails clears `ok`, and from then
// on every operation returns 0 or null without touching the file, so a caller
// runs a fixed sequence of reads and tests `ok` once at its end.
class GameFileReader : public ChunkReader
{
public:
    // Reads the file's bytes from `source`, which the caller owns and keeps
    // for as long as the reader reads. Null when the file could not be opened,
    // with the system's words for why in `openFailure`; opened() then says so.
    explicit GameFileReader(ByteSource *source, const std::string &openFailure = std::string());

    // Bytes 4 to 7, the kind marker: true for a saved game (non-zero), false for a
    // scenario (zero). The file's name plays no part.
    bool readKind() { return readKindMarker().savedGame(); }
    // The same read, with bytes 0 to 3 too, which tell the open engines' newer
    // scenarios apart.
    KindMarker readKindMarker();
    // The grids, the map size, the climate and, for a saved game, the figure
    // list, as laid out in a file of that kind. With `facts`, the same walk also
    // reads what the file says about itself, its texts kept as their bytes
    // with `textEncoding` named as their code page. Damaged facts do not clear
    // `ok`: their reason goes to facts->error, and the minimap stands. A saved
    // game's walk then goes on past the climate byte to the scenario name.
    void readLayout(MapLayout &layout, FileFacts *facts = nullptr,
                    const std::string &textEncoding = defaultTextEncoding);

    // Parts of the saved-game walk: items 7 to 11 (the variant grid), 12 to 17 (the
    // figure list) and 18 to 41 (the map size and the climate).
    ByteGrid *readSavedVariantGrid();
    FigurePosition *readFigureList();
    void readSavedMapInfo(std::int32_t &mapSize, std::uint8_t &climate);

    // The items of a saved game from the position on, in file order, walked as
    // the minimap's walk steps over them; see savedGameItemSpans.
    std::vector<SavedGameItemSpan> itemSpans(bool *complete);

    // Up to `length` bytes from the start of the file and its size in bytes, for
    // telling what a file that failed is. Neither moves the position nor touches
    // `ok`; both give nothing when the file could not be opened.
    std::vector<unsigned char> head(std::int64_t length);
    std::int64_t fileSize() const;

    const int figureCapacity = 1000; // records in a saved game's figure list

private:
    // What one walk gathers beside the layout: where the facts go, when they
    // are asked for, the city's facts as they come together, and which of
    // their four items have been read.
    struct Walk
    {
        explicit Walk(MapLayout &target, FileFacts *wanted = nullptr)
            : layout(target), facts(wanted)
        {
        }
        MapLayout &layout;
        FileFacts *facts = nullptr;
        CityFacts city;
        int cityItemsRead = 0;
        bool minimapRead = false; // the walk has passed the climate byte
    };

    // The one walk over a table of items that lie one after another: the rows
    // from `first` up to `end` from the position, each named for the failure
    // reasons (beginItem) before `visit` reads it or steps over it; `visit`
    // returns false to end the walk there. Another format's table is walked by
    // the same loop once beginItem knows its rows.
    template <typename Row, typename Visit>
    void walkItems(const Row *first, const Row *end, Visit visit);
    // The walk over the saved-game table, items first to last.
    template <typename Visit> void walkSavedGame(int first, int last, Visit visit);
    // Walks items first to last, taking into the layout what the minimap needs
    // and stepping over the rest.
    void readSavedItems(int first, int last, Walk &walk);
    // Takes one item that the minimap uses, stored as given, into the layout.
    void readUsedItem(MinimapUse use, ItemStorage storage, std::int64_t start, Walk &walk);
    // The map size and the climate, fields of the scenario block at `start`,
    // and with facts the whole block, laid out as `block` says.
    void readScenarioFields(std::int64_t start, const ScenarioBlockLayout &block, Walk &walk);
    // A newer scenario: plain pieces one after another from offset 8.
    void readNewerScenario(Walk &walk);
    // The count of requests in the piece that follows a newer scenario block,
    // or why it cannot be had.
    std::string readRequestsPiece(int *requests);
    // A number that only the facts need: false, with `ok` left as it is, when
    // the file ends before it.
    bool readFactsInt32(std::int32_t *value);
    // Reads an item that the derived graphic class takes into the layout.
    void readGraphicClassItem(const SavedGameItem &savedItem, MapLayout &layout);
    // Reads an item that only the facts take, and moves past it exactly as
    // skipItem would, whatever its contents.
    void readFactsItem(const SavedGameItem &savedItem, Walk &walk);
    // Keeps the first reason why some of the facts could not be read.
    static void factsFailed(Walk &walk, const std::string &why);
    FigurePosition *readFigureRecords();
};

#endif
