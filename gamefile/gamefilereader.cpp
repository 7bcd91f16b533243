// The walks over a game file: a scenario's items at their fixed offsets, and
// the saved games' items in the order of their table (savedgame.cpp). What a
// walk gathers lives in the walk, and the layout and the facts are its result.

#include "gamefile/gamefilereader.h"

#include "explode/bytesource.h"

GameFileReader::GameFileReader(ByteSource *input, const std::string &whyNotOpened)
    : ChunkReader(input, whyNotOpened)
{
}

KindMarker GameFileReader::readKindMarker()
{
    beginItem("kind marker");
    kindMarkerItem = true;
    KindMarker marker;
    marker.first = readInt32();
    marker.second = readInt32();
    kindMarkerItem = false;
    return marker;
}

std::vector<unsigned char> GameFileReader::head(std::int64_t length)
{
    if (!source)
        return {};
    const std::int64_t at = source->position();
    if (!source->seek(0))
        return {};
    std::vector<unsigned char> bytes = readBytes(length);
    source->seek(at);
    return bytes;
}

std::int64_t GameFileReader::fileSize() const
{
    return source ? source->size() : 0;
}

void GameFileReader::readLayout(MapLayout &layout, FileFacts *fileFacts,
                                const std::string &encoding)
{
    Walk walk(layout, fileFacts);
    if (fileFacts)
        fileFacts->textEncoding = encoding;
    if (layout.newerScenario) {
        readNewerScenario(walk);
        return;
    }
    if (layout.savedGame) {
        // Item after item from offset 8, where the kind marker ended.
        readSavedItems(3, savedGameItemCount, walk);
        // The city's facts come from four items; all must have been read.
        if (walk.facts && ok && walk.cityItemsRead == 4) {
            walk.facts->city = walk.city;
            walk.facts->hasCity = true;
        }
        return;
    }
    for (const ScenarioFileItem &scenarioItem : scenarioFileLayout) {
        if (!ok)
            return;
        beginItem(scenarioItem.name);
        // The items lie one after another up to the variant grid; only a jump
        // moves the position, so a file read in order is never seeked needlessly.
        // The block's fields are reached by seeks of their own.
        if (scenarioItem.use != MinimapUse::ScenarioBlock && position() != scenarioItem.offset)
            seekTo(scenarioItem.offset);
        if (scenarioItem.use == MinimapUse::None)
            skip(scenarioItem.size);
        else
            readUsedItem(scenarioItem.use, ItemStorage::Plain, scenarioItem.offset, walk);
    }
}

void GameFileReader::readUsedItem(MinimapUse use, ItemStorage storage, std::int64_t start,
                                  Walk &walk)
{
    MapLayout &layout = walk.layout;
    switch (use) {
    case MinimapUse::None:
        break;
    case MinimapUse::GraphicGrid:
        layout.graphic.reset(readGrid<std::uint16_t>(storage));
        break;
    case MinimapUse::FootprintGrid:
        layout.footprint.reset(readGrid<std::uint8_t>(storage));
        break;
    case MinimapUse::TerrainGrid:
        layout.terrain.reset(readGrid<std::uint16_t>(storage));
        break;
    case MinimapUse::VariantGrid:
        layout.variant.reset(readGrid<std::uint8_t>(storage));
        break;
    case MinimapUse::FigureList:
        layout.figures.reset(readFigureRecords());
        break;
    case MinimapUse::ScenarioBlock:
        readScenarioFields(start, *scenarioBlockLayout(layout.scenarioVersion), walk);
        break;
    }
}

void GameFileReader::readScenarioFields(std::int64_t start, const ScenarioBlockLayout &blockLayout,
                                        Walk &walk)
{
    beginItem(blockLayout.mapSize.name);
    seekTo(start + blockLayout.mapSize.offset);
    const std::int32_t mapSize = readInt32();
    beginItem(blockLayout.climate.name);
    seekTo(start + blockLayout.climate.offset);
    const std::uint8_t climate = readByte();
    if (!ok)
        return;
    walk.layout.mapSize = mapSize;
    walk.layout.climate = climate;
    walk.minimapRead = true;
    if (!walk.facts)
        return;
    // The whole block for the facts. A file may end after the climate byte and
    // still draw; its facts then cannot be read.
    beginItem("scenario block");
    seekTo(start);
    const std::vector<unsigned char> block = peek(blockLayout.size);
    if (block.size() < std::size_t(blockLayout.size)) {
        factsFailed(walk, "scenario block: the file ends early");
        return;
    }
    ScenarioFacts scenario;
    std::string why = readScenarioFacts(block, blockLayout, &scenario);
    if (!why.empty()) {
        factsFailed(walk, "scenario block: " + why);
        return;
    }
    // The newer layouts keep the requests in a piece after the block.
    if (blockLayout.requestResources.count == 0) {
        int requests = 0;
        beginItem("requests");
        why = readRequestsPiece(&requests);
        if (!why.empty()) {
            factsFailed(walk, "requests: " + why);
            return;
        }
        scenario.requests = requests;
    }
    walk.facts->scenario = scenario;
    walk.facts->hasScenario = true;
}

void GameFileReader::factsFailed(Walk &walk, const std::string &why)
{
    if (walk.facts && walk.facts->error.empty())
        walk.facts->error = why;
}
