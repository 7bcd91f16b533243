// The minimap job: one game file in, one minimap out. The reads run as one fixed
// sequence; a failure anywhere only makes the later reads no-ops, and `ok` is
// tested once, after the last of them.

#include "job/minimapjob.h"

#include "gamefile/fileformat.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/newersavedgame.h"
#include "gamefile/scenarioblocklayout.h"
#include "render/graphicclass.h"
#include "render/minimaprenderer.h"

#include <QtEndian>

#include <functional>
#include <optional>

namespace {

// Enough of a file's start to tell a picture or a text from a game file.
constexpr qint64 headLength = 4096;

QString notAGameFile()
{
    return QStringLiteral("not a Caesar 3 scenario or saved game");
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
std::optional<qint32> newerScenarioVersion(GameFileReader &reader)
{
    const QByteArray head = reader.head(newerScenarioVersionOffset + 4);
    if (head.size() < newerScenarioVersionOffset + 4)
        return std::nullopt;
    return qFromLittleEndian<qint32>(head.constData() + newerScenarioVersionOffset);
}

QString newerScenarioWords()
{
    return QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines");
}

// The open engines' newer files that are not read, named with their version.
QString newerFormatReason(GameFileReader &reader, const KindMarker &marker)
{
    if (isUnknownNewerSavedGame(marker))
        return QStringLiteral("a saved game in the newer format of the open Caesar 3 engines "
                              "(version ") +
               QString::number(marker.second) + QStringLiteral("), which Orvindel cannot read yet");
    const std::optional<qint32> version = newerScenarioVersion(reader);
    if (!version)
        return newerScenarioWords() + QStringLiteral(" (scenario version: the file ends early)");
    if (*version < 1)
        return newerScenarioWords() +
               QStringLiteral(" (scenario version %1 is not one that exists)").arg(*version);
    return QStringLiteral("a scenario in the newer format of the open Caesar 3 engines (version ") +
           QString::number(*version) + QStringLiteral("), which Orvindel cannot read yet");
}

// What a file that gave no minimap is, or is not, in words, from what its bytes
// show; the reader's technical reason follows it. Empty where the bytes tell
// nothing: an open that failed or a load that was cancelled says all there is.
QString whatTheFileIs(GameFileReader &reader, const KindMarker &marker)
{
    switch (reader.failure()) {
    case ReadFailure::NotOpened:
    case ReadFailure::Cancelled:
        return QString();
    case ReadFailure::Device:
        return QStringLiteral("the file could not be read");
    case ReadFailure::None:     // the map size is out of range
    case ReadFailure::Contents: // the file ends early, a stream does not decode
        break;
    }
    if (isNewerScenario(marker))
        return newerScenarioWords();
    const QByteArray head = reader.head(headLength);
    if (head.size() < 8)
        return QStringLiteral("too short to be a Caesar 3 scenario or saved game");
    if (const char *kind = foreignFileKind(head.toStdString()))
        return QLatin1String(kind) + QStringLiteral(", not a Caesar 3 scenario or saved game");
    if (!marker.savedGame()) {
        const qint64 size = reader.fileSize();
        if (size == scenarioFileSize)
            return QStringLiteral("a damaged Caesar 3 scenario");
        return QStringLiteral("not a Caesar 3 scenario of the right size: it has %1 bytes, a "
                              "scenario %2")
            .arg(QString::number(size), QString::number(scenarioFileSize));
    }
    if (marker.second == savedGameVersion)
        return QStringLiteral("a damaged Caesar 3 saved game");
    // Any other version is read as the game's own saved game. When even its
    // first chunk does not decode, nothing says that it is one.
    if (reader.failedSavedItem() == firstChunkItem())
        return notAGameFile();
    return QStringLiteral("a saved game whose version is %1, not the %2 that Caesar 3 writes")
        .arg(QString::number(marker.second), QString::number(savedGameVersion));
}

// The graphic grid that the derived class gives for every cell: from the
// building list in a saved game, from the terrain flags alone in a scenario.
std::unique_ptr<ShortGrid> derivedGraphicGrid(const MapLayout &layout)
{
    const ShortGrid &terrain = *layout.terrain;
    auto grid = std::make_unique<ShortGrid>(terrain.width, terrain.height);
    BuildingRecords buildings;
    if (layout.buildingRecordSize > 0) {
        buildings.records = reinterpret_cast<const unsigned char *>(layout.buildings.constData());
        buildings.recordSize = std::size_t(layout.buildingRecordSize);
        buildings.count = std::size_t(layout.buildings.size()) / buildings.recordSize;
    }
    for (int y = 0; y < terrain.height; ++y) {
        for (int x = 0; x < terrain.width; ++x) {
            const quint16 flags = terrain.at(x, y);
            grid->set(x, y,
                      layout.savedGame
                          ? savedGameGraphicClass(flags, layout.buildingIds->at(x, y), buildings)
                          : scenarioGraphicClass(flags));
        }
    }
    return grid;
}

QString newerSavedGameWords()
{
    return QStringLiteral("a damaged saved game in the newer format of the open Caesar 3 engines");
}

// The facts of a newer saved game that the format notes place: the scenario
// block's, the requests from their piece, and the city's, but for the
// scenario's name, which lies past the pieces the walk knows.
FileFacts newerSavedGameFacts(const NewerSavedGame::Contents &contents, const QByteArray &encoding)
{
    FileFacts facts;
    facts.error = QString::fromStdString(contents.factsError);
    const ScenarioBlockLayout *layout = scenarioBlockLayout(contents.scenarioVersion);
    const QByteArray block(reinterpret_cast<const char *>(contents.scenarioBlock.data()),
                           qsizetype(contents.scenarioBlock.size()));
    if (layout && block.size() >= layout->size) {
        const QString why = readScenarioFacts(block, *layout, encoding, &facts.scenario);
        facts.hasScenario = why.isEmpty();
        if (!why.isEmpty() && facts.error.isEmpty())
            facts.error = QStringLiteral("scenario block: ") + why;
        if (layout->requestResources.count == 0)
            facts.scenario.requests = contents.requests;
    }
    if (contents.hasCity) {
        const NewerSavedGame::City &city = contents.city;
        const QByteArray name = QByteArray::fromStdString(city.playerName);
        facts.city.playerName =
            fieldText(name, Field{"player name", 0, FieldType::Text, int(name.size())}, encoding);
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
    const qint64 size = reader.fileSize();
    const QByteArray file = reader.head(size);
    if (file.size() != size) {
        result.failureReason = QStringLiteral("the file could not be read");
        return result;
    }
    NewerSavedGame::Contents contents;
    std::string why;
    bool cancelled = false;
    const std::function<bool()> &asked = reader.stopCallback();
    const auto stop = [&asked, &cancelled] { return cancelled = asked && asked(); };
    if (!NewerSavedGame::readNewerSavedGame(
            reinterpret_cast<const unsigned char *>(file.constData()), std::size_t(file.size()),
            options.readFacts, &contents, &why, stop)) {
        // A cancelled load says only that, as the game's own files do.
        result.failureReason = cancelled ? QString::fromStdString(why)
                                         : newerSavedGameWords() + QStringLiteral(" (") +
                                               QString::fromStdString(why) + ')';
        return result;
    }
    if (contents.mapSize > reader.gridSide) {
        result.failureReason =
            newerSavedGameWords() +
            QStringLiteral(" (map size %1 is larger than %2)")
                .arg(QString::number(contents.mapSize), QString::number(reader.gridSide));
        return result;
    }
    const int climate = qint8(contents.climate);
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
    const auto footprint = gridOf<quint8>(contents.footprint, side);
    const auto terrain = gridOf<quint16>(contents.terrain, side);
    const auto variant = gridOf<quint8>(contents.variant, side);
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

QString failureInWords(GameFileReader &reader, const KindMarker &marker, const QString &detail)
{
    const QString words = whatTheFileIs(reader, marker);
    return words.isEmpty() ? detail : words + QStringLiteral(" (") + detail + QLatin1Char(')');
}

} // namespace

MinimapResult createMinimap(GameFileReader &reader, const JobOptions &options)
{
    MinimapResult result;
    if (!reader.opened()) {
        result.failureReason = QString::fromStdString(reader.failureReason());
        return result;
    }
    const KindMarker marker = reader.readKindMarker();
    if (reader.ok && isNewerSavedGame(marker))
        return newerSavedGameMinimap(reader, options);
    MapLayout layout;
    if (reader.ok && isNewerScenario(marker)) {
        const std::optional<qint32> version = newerScenarioVersion(reader);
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
        const QString detail = !reader.ok ? QString::fromStdString(reader.failureReason())
                                          : QStringLiteral("map size %1 is larger than %2")
                                                .arg(QString::number(layout.mapSize),
                                                     QString::number(reader.gridSide));
        result.failureReason = failureInWords(reader, marker, detail);
        return result; // the layout releases whatever grids it holds
    }
    // A read that succeeded returned its grids, so all are here; a newer file
    // has no graphic grid of the game's numbering.
    Q_ASSERT((layout.graphic || layout.newerScenario) && layout.footprint && layout.terrain &&
             layout.variant);
    Q_ASSERT(!layout.readBuildings || layout.buildingIds);

    // The climate byte is passed on sign-extended: 128 to 255 become negative.
    const int climate = qint8(layout.climate);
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
