// The walk over a saved game's items, driven by the table in savedgamelayout.cpp.
// The minimap takes the four grids, the figure list, the map size and the
// climate; every other item is stepped over. Skipped chunks are never decoded,
// so damage inside them goes unnoticed as long as their length fields are right.
// The same walk lists where the items lie, for the tests, the benchmark and the
// fuzzers.

#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/littleendian.h"

#include <algorithm>

template <typename Row, typename Visit>
void GameFileReader::walkItems(const Row *first, const Row *end, Visit visit)
{
    // One item per turn; between two items is where a walk may stop.
    for (const Row *row = first; row != end && ok; ++row) {
        beginItem(*row);
        if (!visit(*row))
            return;
    }
}

template <typename Visit> void GameFileReader::walkSavedGame(int first, int last, Visit visit)
{
    walkItems(&savedGameItem(first), &savedGameItem(last) + 1, visit);
}

void GameFileReader::readSavedItems(int first, int last, Walk &walk)
{
    walkSavedGame(first, last, [&](const SavedGameItem &savedItem) {
        if (savedItem.use != MinimapUse::None)
            readUsedItem(savedItem.use, savedItem.storage, position(), walk);
        else if (walk.layout.readBuildings && savedItem.graphicClass != GraphicClassUse::None)
            readGraphicClassItem(savedItem, walk.layout);
        else if (walk.facts && savedItem.facts != FactsUse::None)
            readFactsItem(savedItem, walk);
        else
            skipItem(savedItem);
        // The minimap's last byte is the climate, inside the scenario block, so
        // a file may end there; the facts' last item is the scenario name.
        if (!walk.facts && savedItem.use == MinimapUse::ScenarioBlock)
            return false;
        return !(walk.facts && savedItem.facts == FactsUse::ScenarioName);
    });
    // Past the climate byte only the facts are read: a failure there leaves the
    // minimap standing.
    if (walk.facts && walk.minimapRead && !ok)
        factsFailed(walk, takeBackFailure());
}

std::vector<SavedGameItemSpan> GameFileReader::itemSpans(bool *complete)
{
    std::vector<SavedGameItemSpan> spans;
    bool whole = true;
    walkSavedGame(1, savedGameItemCount, [&](const SavedGameItem &savedItem) {
        const SavedGameItemSpan span = itemSpan(savedItem);
        // An item whose data does not lie whole inside the file ends the list:
        // a length field that cannot be read, one that reaches back, or data
        // that goes past the end.
        if (!ok || span.length < 0 || span.offset + span.length > fileSize()) {
            whole = false;
            return false;
        }
        spans.push_back(span);
        stepOver(span);
        return true;
    });
    if (complete)
        *complete = whole && ok;
    return spans;
}

std::vector<SavedGameItemSpan> savedGameItemSpans(const std::vector<unsigned char> &file,
                                                  bool *complete)
{
    MemoryByteSource source(file.data(), std::int64_t(file.size()));
    GameFileReader reader(&source);
    return reader.itemSpans(complete);
}

void GameFileReader::readGraphicClassItem(const SavedGameItem &savedItem, MapLayout &layout)
{
    switch (savedItem.graphicClass) {
    case GraphicClassUse::None:
        skipItem(savedItem);
        break;
    case GraphicClassUse::BuildingGrid:
        layout.buildingIds.reset(savedItem.storage == ItemStorage::Chunk ? readCompressedShortGrid()
                                                                         : readRawShortGrid());
        break;
    case GraphicClassUse::BuildingList:
        layout.buildings = readChunkBytes(savedItem.size);
        layout.buildingRecordSize = buildingRecordSize;
        break;
    }
}

void GameFileReader::readFactsItem(const SavedGameItem &savedItem, Walk &walk)
{
    const std::string name = savedItem.name;
    // The walk goes on after the item as a skip of it would, whatever its
    // stream holds, so that damage in it touches the facts alone.
    const SavedGameItemSpan span = itemSpan(savedItem);
    if (savedItem.storage == ItemStorage::Chunk && !ok)
        return;
    std::string decodeFailure;
    const std::vector<unsigned char> bytes = decodeSpan(span, savedItem.size, &decodeFailure);
    if (span.compressed)
        stepOver(span);
    if (!decodeFailure.empty()) {
        factsFailed(walk, name + ": " + decodeFailure);
        return;
    }
    if (bytes.size() < std::size_t(savedItem.size)) {
        factsFailed(walk, name + ": the file ends early");
        return;
    }
    CityFacts &city = walk.city;
    std::string why;
    switch (savedItem.facts) {
    case FactsUse::None:
        return;
    case FactsUse::CityData:
        why = readCityData(bytes, &city);
        break;
    case FactsUse::PlayerName:
        city.playerName = fieldText(bytes, PlayerName::name);
        break;
    case FactsUse::GameTime:
        why = readGameTime(bytes, &city);
        break;
    case FactsUse::ScenarioName:
        city.scenarioName = fieldText(bytes, ScenarioName::name);
        break;
    }
    if (!why.empty())
        factsFailed(walk, name + ": " + why);
    else
        ++walk.cityItemsRead;
}

ByteGrid *GameFileReader::readSavedVariantGrid()
{
    MapLayout layout;
    Walk walk(layout);
    readSavedItems(7, 11, walk);
    return layout.variant.release();
}

FigurePosition *GameFileReader::readFigureList()
{
    MapLayout layout;
    Walk walk(layout);
    readSavedItems(12, 17, walk);
    return layout.figures.release();
}

void GameFileReader::readSavedMapInfo(std::int32_t &mapSize, std::uint8_t &climate)
{
    if (!ok)
        return;
    MapLayout layout;
    Walk walk(layout);
    readSavedItems(18, 41, walk);
    mapSize = layout.mapSize;
    climate = layout.climate;
}

// The figure list chunk: 1000 records of 128 bytes, of which the minimap takes
// the type at 10 (16 bits), the tile column at 20 and the tile row at 21. A
// stream that ends early gives 0 for the bytes beyond its end, so the entries
// after it are of type 0 at (0, 0).
FigurePosition *GameFileReader::readFigureRecords()
{
    constexpr int recordSize = 128;
    const std::vector<unsigned char> records = readChunkBytes(figureCapacity * recordSize);
    if (!ok)
        return nullptr;
    auto *figures = new FigurePosition[figureCapacity];
    const unsigned char *bytes = records.data();
    for (int i = 0; i < figureCapacity; ++i) {
        const unsigned char *record = bytes + i * recordSize;
        figures[i].type = fromLittleEndian<std::uint16_t>(record + 10);
        figures[i].x = record[20];
        figures[i].y = record[21];
    }
    return figures;
}
