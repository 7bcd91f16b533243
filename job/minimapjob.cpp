// The minimap job: one game file in, one minimap out. The reads run as one fixed
// sequence; a failure anywhere only makes the later reads no-ops, and `ok` is
// tested once, after the last of them.

#include "job/minimapjob.h"

#include "gamefile/fileformat.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/littleendian.h"
#include "gamefile/newersavedgame.h"
#include "gamefile/scenarioblocklayout.h"
#include "render/graphicclass.h"
#include "render/minimaprenderer.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace {

// Enough of a file's start to tell a picture or a text from a game file.
constexpr std::int64_t headLength = 4096;

std::string notAGameFile()
{
    return "not a Caesar 3 scenario or saved game";
}

// The first compressed chunk of a saved game, the graphic grid: a file that
// gets past it holds a DCL stream of a grid's length where a saved game has one.
int firstChunkItem()
{
    for (const SavedGameItem &savedItem : savedGameLayout)
        if (savedItem.storage == ItemStorage::Chunk)
            return savedItem.number;
    return 0;
}

// The newer scenario's version, or nothing when the file ends before it.
std::optional<std::int32_t> newerScenarioVersion(GameFileReader &reader)
{
    const auto head = reader.head(newerScenarioVersionOffset + 4);
    if (std::int64_t(head.size()) < newerScenarioVersionOffset + 4)
        return std::nullopt;
    return fromLittleEndian<std::int32_t>(head.data() + newerScenarioVersionOffset);
}

std::string newerScenarioWords()
{
    return "a damaged scenario in the newer format of the open Caesar 3 engines";
}

// The open engines' newer files that are not read, named with their version.
std::string newerFormatReason(GameFileReader &reader, const KindMarker &marker)
{
    if (isUnknownNewerSavedGame(marker))
        return "a saved game in the newer format of the open Caesar 3 engines (version " +
               std::to_string(marker.second) + "), which Orvindel cannot read yet";
    const std::optional<std::int32_t> version = newerScenarioVersion(reader);
    if (!version)
        return newerScenarioWords() + " (scenario version: the file ends early)";
    if (*version < 1)
        return newerScenarioWords() + " (scenario version " + std::to_string(*version) +
               " is not one that exists)";
    return "a scenario in the newer format of the open Caesar 3 engines (version " +
           std::to_string(*version) + "), which Orvindel cannot read yet";
}

// What a file that gave no minimap is, or is not, in words, from what its bytes
// show; the reader's technical reason follows it. Empty where the bytes tell
// nothing: an open that failed or a load that was cancelled says all there is.
std::string whatTheFileIs(GameFileReader &reader, const KindMarker &marker)
{
    switch (reader.failure()) {
    case ReadFailure::NotOpened:
    case ReadFailure::Cancelled:
        return std::string();
    case ReadFailure::Device:
        return "the file could not be read";
    case ReadFailure::None:     // the map size is out of range
    case ReadFailure::Contents: // the file ends early, a stream does not decode
        break;
    }
    if (isNewerScenario(marker))
        return newerScenarioWords();
    const auto head = reader.head(headLength);
    if (head.size() < 8)
        return "too short to be a Caesar 3 scenario or saved game";
    if (const char *kind = foreignFileKind(std::string(head.begin(), head.end())))
        return std::string(kind) + ", not a Caesar 3 scenario or saved game";
    if (!marker.savedGame()) {
        const std::int64_t size = reader.fileSize();
        if (size == scenarioFileSize)
            return "a damaged Caesar 3 scenario";
        return "not a Caesar 3 scenario of the right size: it has " + std::to_string(size) +
               " bytes, a scenario " + std::to_string(scenarioFileSize);
    }
    if (marker.second == savedGameVersion)
        return "a damaged Caesar 3 saved game";
    // Any other version is read as the game's own saved game. When even its
    // first chunk does not decode, nothing says that it is one.
    if (reader.failedSavedItem() == firstChunkItem())
        return notAGameFile();
    return "a saved game whose version is " + std::to_string(marker.second) + ", not the " +
           std::to_string(savedGameVersion) + " that Caesar 3 writes";
}

// The graphic grid that the derived class gives for every cell: from the
// building list in a saved game, from the terrain flags alone in a scenario.
std::unique_ptr<ShortGrid> derivedGraphicGrid(const MapLayout &layout)
{
    const ShortGrid &terrain = *layout.terrain;
    auto grid = std::make_unique<ShortGrid>(terrain.width, terrain.height);
    BuildingRecords buildings;
    if (layout.buildingRecordSize > 0) {
        buildings.records = layout.buildings.data();
        buildings.recordSize = std::size_t(layout.buildingRecordSize);
        buildings.count = layout.buildings.size() / buildings.recordSize;
    }
    for (int y = 0; y < terrain.height; ++y) {
        for (int x = 0; x < terrain.width; ++x) {
            const std::uint16_t flags = terrain.at(x, y);
            grid->set(x, y,
                      layout.savedGame
                          ? savedGameGraphicClass(flags, layout.buildingIds->at(x, y), buildings)
                          : scenarioGraphicClass(flags));
        }
    }
    return grid;
}

std::string newerSavedGameWords()
{
    return "a damaged saved game in the newer format of the open Caesar 3 engines";
}

// The facts of a newer saved game that the format notes place: the scenario
// block's, the requests from their piece, and the city's, but for the
// scenario's name, which lies past the pieces the walk knows.
FileFacts newerSavedGameFacts(const NewerSavedGame::Contents &contents,
                              const std::string &textEncoding)
{
    FileFacts facts;
    facts.textEncoding = textEncoding;
    facts.error = contents.factsError;
    const ScenarioBlockLayout *layout = scenarioBlockLayout(contents.scenarioVersion);
    const std::vector<unsigned char> &block = contents.scenarioBlock;
    if (layout && block.size() >= std::size_t(layout->size)) {
        const std::string why = readScenarioFacts(block, *layout, &facts.scenario);
        facts.hasScenario = why.empty();
        if (!why.empty() && facts.error.empty())
            facts.error = "scenario block: " + why;
        if (layout->requestResources.count == 0)
            facts.scenario.requests = contents.requests;
    }
    if (contents.hasCity) {
        const NewerSavedGame::City &city = contents.city;
        facts.city.playerName = city.playerName;
        facts.city.scenarioNamePlaced = false;
        facts.city.year = city.year;
        facts.city.month = city.month + 1;
        facts.city.day = city.day;
        facts.city.population = city.population;
        facts.city.treasury = city.treasury;
        facts.city.taxRate = city.taxRate;
        facts.city.ratings = {city.ratings[0], city.ratings[1], city.ratings[2], city.ratings[3]};
        facts.hasCity = true;
    }
    return facts;
}

// A grid of the file's cells, 162 x 162 row by row.
template <typename Cell, typename Read>
std::unique_ptr<Grid<Cell>> gridOf(const std::vector<Read> &cells, int side)
{
    auto grid = std::make_unique<Grid<Cell>>(side, side);
    std::copy(cells.begin(), cells.end(), grid->data());
    return grid;
}

// A saved game in the open engines' newer format: read whole from memory, its
// graphic case worked out from the building list and the terrain flags, all
// of its figures drawn.
MinimapResult newerSavedGameMinimap(GameFileReader &reader, const JobOptions &options)
{
    MinimapResult result;
    result.map.savedGame = true;
    const std::int64_t size = reader.fileSize();
    const auto file = reader.head(size);
    if (std::int64_t(file.size()) != size) {
        result.failureReason = "the file could not be read";
        return result;
    }
    NewerSavedGame::Contents contents;
    std::string why;
    bool cancelled = false;
    const std::function<bool()> &asked = reader.stopCallback();
    const auto stop = [&asked, &cancelled] { return cancelled = asked && asked(); };
    if (!NewerSavedGame::readNewerSavedGame(file.data(), file.size(), options.readFacts, &contents,
                                            &why, stop)) {
        // A cancelled load says only that, as the game's own files do.
        result.failureReason = cancelled ? why : newerSavedGameWords() + " (" + why + ')';
        return result;
    }
    if (contents.mapSize > reader.gridSide) {
        result.failureReason = newerSavedGameWords() + " (map size " +
                               std::to_string(contents.mapSize) + " is larger than " +
                               std::to_string(reader.gridSide) + ')';
        return result;
    }
    const int climate = std::int8_t(contents.climate);
    result.read = true;
    result.map.mapSize = contents.mapSize;
    result.map.climate = climate;
    result.map.newerFormat = true;
    result.map.fileVersion = contents.fileVersion;
    result.map.scenarioVersion = contents.scenarioVersion;
    result.map.resourceVersion = contents.resourceVersionStated ? contents.resourceVersion : -1;
    if (options.readFacts)
        result.facts = newerSavedGameFacts(contents, options.textEncoding);
    if (!options.drawMinimap)
        return result;

    const int side = reader.gridSide;
    const auto footprint = gridOf<std::uint8_t>(contents.footprint, side);
    const auto terrain = gridOf<std::uint16_t>(contents.terrain, side);
    const auto variant = gridOf<std::uint8_t>(contents.variant, side);
    BuildingRecords buildings;
    buildings.records = contents.buildings.data();
    buildings.recordSize = contents.buildingRecordSize;
    buildings.count = contents.buildingRecordSize > 0
                          ? contents.buildings.size() / contents.buildingRecordSize
                          : 0;
    auto graphic = std::make_unique<ShortGrid>(side, side);
    for (int i = 0; i < side * side; ++i)
        graphic->data()[i] = savedGameGraphicClass(contents.terrain[std::size_t(i)],
                                                   contents.buildingIds[std::size_t(i)], buildings);
    std::vector<FigurePosition> figures;
    if (options.drawFigures)
        for (const NewerSavedGame::Figure &figure : contents.figures)
            figures.push_back({figure.type, figure.x, figure.y});
    result.image.reset(renderMinimap(contents.mapSize, climate, side, *graphic, *footprint,
                                     *terrain, *variant, figures.data(), int(figures.size()),
                                     &result.map.figuresDrawn));
    return result;
}

std::string failureInWords(GameFileReader &reader, const KindMarker &marker,
                           const std::string &detail)
{
    const std::string words = whatTheFileIs(reader, marker);
    return words.empty() ? detail : words + " (" + detail + ')';
}

} // namespace

MinimapResult createMinimap(GameFileReader &reader, const JobOptions &options)
{
    MinimapResult result;
    if (!reader.opened()) {
        result.failureReason = reader.failureReason();
        return result;
    }
    const KindMarker marker = reader.readKindMarker();
    if (reader.ok && isNewerSavedGame(marker))
        return newerSavedGameMinimap(reader, options);
    MapLayout layout;
    if (reader.ok && isNewerScenario(marker)) {
        const std::optional<std::int32_t> version = newerScenarioVersion(reader);
        if (version && scenarioBlockLayout(*version)) {
            layout.newerScenario = true;
            layout.scenarioVersion = *version;
        }
    }
    const bool newerSavedGame = isNewerSavedGame(marker) || isUnknownNewerSavedGame(marker);
    if (reader.ok && (newerSavedGame || isNewerScenario(marker)) && !layout.newerScenario) {
        result.map.savedGame = newerSavedGame;
        result.failureReason = newerFormatReason(reader, marker);
        return result;
    }
    layout.savedGame = marker.savedGame() && !layout.newerScenario;
    layout.readBuildings = options.deriveGraphicClass && layout.savedGame;
    result.map.savedGame = layout.savedGame;
    reader.readLayout(layout, options.readFacts ? &result.facts : nullptr, options.textEncoding);

    if (!reader.ok || layout.mapSize > reader.gridSide) {
        const std::string detail = !reader.ok
                                       ? reader.failureReason()
                                       : "map size " + std::to_string(layout.mapSize) +
                                             " is larger than " + std::to_string(reader.gridSide);
        result.failureReason = failureInWords(reader, marker, detail);
        return result; // the layout releases whatever grids it holds
    }
    // A read that succeeded returned its grids, so all are here; a newer file
    // has no graphic grid of the game's numbering.
    assert((layout.graphic || layout.newerScenario) && layout.footprint && layout.terrain &&
           layout.variant);
    assert(!layout.readBuildings || layout.buildingIds);

    // The climate byte is passed on sign-extended: 128 to 255 become negative.
    const int climate = std::int8_t(layout.climate);
    result.read = true;
    result.map.mapSize = layout.mapSize;
    result.map.climate = climate;
    if (layout.newerScenario) {
        result.map.newerFormat = true;
        result.map.fileVersion = layout.scenarioVersion;
        result.map.scenarioVersion = layout.scenarioVersion;
        result.map.resourceVersion = layout.resourceVersion;
    }
    if (!options.drawMinimap)
        return result;
    const int figureCount = layout.figures && options.drawFigures ? reader.figureCapacity : 0;
    std::unique_ptr<ShortGrid> derived;
    if (options.deriveGraphicClass || !layout.graphic)
        derived = derivedGraphicGrid(layout);
    const ShortGrid &graphic = derived ? *derived : *layout.graphic;
    result.image.reset(renderMinimap(layout.mapSize, climate, reader.gridSide, graphic,
                                     *layout.footprint, *layout.terrain, *layout.variant,
                                     layout.figures.get(), figureCount, &result.map.figuresDrawn));
    return result;
}
