#ifndef ORVINDEL_TESTS_GAMEFILEBUILDER_H
#define ORVINDEL_TESTS_GAMEFILEBUILDER_H

// Builds small synthetic Caesar 3 game files for tests: a scenario with its items
// at their fixed offsets, or a saved game as its sequence of 82 items, laid out
// by the program's own table, with the compressed chunks imploded by StormLib
// (link `storm`).

#include "gamefile/savedgamelayout.h"
#include "gamefile/scenarioblocklayout.h"
#include "gamefile/scenariolayout.h"

#include <StormLib.h>

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <vector>

namespace GameFileBuilder {

constexpr int side = 162;
constexpr int cells = side * side;

// Little-endian numbers as the game stores them.
inline QByteArray int32(qint32 value)
{
    const quint32 v = quint32(value);
    const char bytes[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF),
                           char(v >> 24 & 0xFF)};
    return QByteArray(bytes, 4);
}

inline void putUInt16(QByteArray &data, int offset, quint16 value)
{
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
}

// A DCL implode stream of the data (binary literals), made by StormLib. StormLib
// refuses empty input; the empty stream is written by hand: header 00 04, then
// the end-of-stream code (flag 1, length code 0000000, eight 1 bits).
inline QByteArray implode(const QByteArray &plain)
{
    if (plain.isEmpty())
        return QByteArray::fromHex("000401ff");
    QByteArray out(plain.size() * 2 + 1024, '\0');
    int outLength = int(out.size());
    QByteArray in = plain; // StormLib takes a non-const buffer
    if (!SCompImplode(out.data(), &outLength, in.data(), int(in.size())))
        qFatal("SCompImplode failed on %d bytes", int(plain.size()));
    out.truncate(outLength);
    return out;
}

// A compressed chunk: the 32-bit length of the stream, then the stream itself.
inline QByteArray chunkOf(const QByteArray &stream)
{
    return int32(int(stream.size())) + stream;
}
inline QByteArray compressedChunk(const QByteArray &plain)
{
    return chunkOf(implode(plain));
}

struct Figure
{
    quint16 type;
    quint8 x;
    quint8 y;
};

// What a test file says about itself: the fields of its scenario block and, in a
// saved game, of its city data, player name, game time and scenario name. Texts
// are the field's bytes; a shorter text is ended with NUL bytes.
struct TestFacts
{
    QByteArray briefDescription = "A test of the facts";
    qint16 startYear = -100;
    qint32 initialFunds = 8000;
    qint32 romeSuppliesWheat = 1;
    int requests = 3;  // entries with a resource, of 20
    int invasions = 2; // entries with a type, of 20
    qint16 rank = 4;
    qint32 goals[4] = {30, 40, 50, 60}; // culture, prosperity, peace, favour
    quint8 goalsApply[4] = {1, 1, 0, 1};
    qint32 populationGoal[2] = {1, 5000}; // applies, population
    qint32 timeLimit[2] = {0, 0};         // applies, years
    qint32 survivalTime[2] = {1, 7};      // applies, years
    QByteArray playerName = "Tester";
    QByteArray scenarioName = "testmap";
    qint32 year = -98;
    qint32 month = 5; // as stored: 0 to 11
    qint32 day = 3;
    qint32 population = 1234;
    qint32 treasury = -50;
    qint32 taxRate = 9;
    qint32 ratings[4] = {10, 20, 30, 40};
};

// Everything a minimap is drawn from, with every grid 162 x 162 and cell (x, y)
// at index y * 162 + x.
struct TestMap
{
    std::vector<quint16> graphic = std::vector<quint16>(cells, 0);
    std::vector<quint8> footprint = std::vector<quint8>(cells, 0);
    std::vector<quint16> terrain = std::vector<quint16>(cells, 0);
    std::vector<quint8> variant = std::vector<quint8>(cells, 0);
    qint32 mapSize = 40;
    quint8 climate = 0;
    std::vector<Figure> figures; // the first records of the list; the rest are empty
    TestFacts facts;

    // A map whose cells differ from one another, so that a misplaced cell shows.
    static TestMap patterned()
    {
        TestMap map;
        for (int i = 0; i < cells; ++i) {
            map.graphic[i] = quint16(i * 7 + 3);
            map.footprint[i] = quint8(i % 251);
            map.terrain[i] = quint16(i * 13 + 1);
            map.variant[i] = quint8(i % 241 + 5);
        }
        // Bytes 4 to 7 of a scenario are these two graphic ids: they must be 0 for
        // the file to be taken for a scenario.
        map.graphic[2] = 0;
        map.graphic[3] = 0;
        return map;
    }

    // A plain map to tell files apart by: grass of every variant, a lake in the
    // middle of the grids and, in a saved game, two drawn figures.
    static TestMap withLake(qint32 mapSize, quint8 climate)
    {
        TestMap map;
        map.mapSize = mapSize;
        map.climate = climate;
        for (int i = 0; i < cells; ++i)
            map.variant[size_t(i)] = quint8(i % 8);
        for (int y = 60; y < 100; ++y)
            for (int x = 60; x < 100; ++x)
                map.terrain[size_t(y * side + x)] = 4;
        map.figures = {{11, 3, 4}, {45, 10, 10}};
        return map;
    }
};

inline QByteArray shortCells(const std::vector<quint16> &grid)
{
    QByteArray data(int(grid.size()) * 2, '\0');
    for (int i = 0; i < int(grid.size()); ++i)
        putUInt16(data, 2 * i, grid[i]);
    return data;
}

inline QByteArray byteCells(const std::vector<quint8> &grid)
{
    return QByteArray(reinterpret_cast<const char *>(grid.data()), int(grid.size()));
}

// 1000 records of 128 bytes: type at 10, tile column at 20, tile row at 21. The
// other bytes hold a filler that a misread offset would pick up.
inline QByteArray figureRecords(const std::vector<Figure> &figures)
{
    QByteArray data(128000, '\0');
    for (int i = 0; i < 1000; ++i)
        for (int b = 0; b < 128; ++b)
            data[i * 128 + b] = char(0xA0 + b % 16);
    for (int i = 0; i < 1000; ++i) {
        const Figure figure = i < int(figures.size()) ? figures[i] : Figure{0, 0, 0};
        putUInt16(data, i * 128 + 10, figure.type);
        data[i * 128 + 20] = char(figure.x);
        data[i * 128 + 21] = char(figure.y);
    }
    return data;
}

inline QByteArray int16(qint16 value)
{
    return int32(value).left(2);
}

// Writes value `index` of a number field into a record.
inline void putField(QByteArray &record, const Field &field, qint32 value, int index = 0)
{
    const QByteArray bytes = int32(value).left(field.valueSize());
    record.replace(field.offset + index * field.valueSize(), field.valueSize(), bytes);
}

// Writes a text field: the bytes, cut to the field, and NUL bytes after them.
inline void putText(QByteArray &record, const Field &field, const QByteArray &text)
{
    QByteArray bytes = text.left(field.count);
    bytes.append(QByteArray(field.count - bytes.size(), '\0'));
    record.replace(field.offset, field.count, bytes);
}

// The scenario block of the map: its map size, climate and facts in their
// fields, a filler everywhere else.
inline QByteArray scenarioBlock(const TestMap &map)
{
    using namespace ScenarioBlock;
    const TestFacts &facts = map.facts;
    QByteArray block(ScenarioBlock::size, char(0x5A));
    putField(block, ScenarioBlock::mapSize, map.mapSize);
    putField(block, ScenarioBlock::climate, map.climate);
    putField(block, startYear, facts.startYear);
    putField(block, initialFunds, facts.initialFunds);
    putField(block, romeSuppliesWheat, facts.romeSuppliesWheat);
    putField(block, rank, facts.rank);
    putText(block, briefDescription, facts.briefDescription);
    for (int i = 0; i < 20; ++i) {
        putField(block, requestYears, i + 1, i);
        putField(block, requestResources, i < facts.requests ? 5 + i : 0, i);
        putField(block, requestAmounts, 100, i);
        putField(block, invasionYears, i + 2, i);
        putField(block, invasionTypes, i < facts.invasions ? 1 + i % 4 : 0, i);
        putField(block, invasionSizes, 8, i);
    }
    for (int i = 0; i < 4; ++i) {
        putField(block, ratingGoals, facts.goals[i], i);
        putField(block, ratingGoalsApply, facts.goalsApply[i], i);
    }
    for (int i = 0; i < 2; ++i) {
        putField(block, populationGoal, facts.populationGoal[i], i);
        putField(block, timeLimit, facts.timeLimit[i], i);
        putField(block, survivalTime, facts.survivalTime[i], i);
    }
    return block;
}

// The decoded city data, the player name, game time and scenario name items.
inline QByteArray cityData(const TestFacts &facts)
{
    QByteArray data(savedGameItem(22).size, '\0');
    putField(data, CityData::taxRate, facts.taxRate);
    putField(data, CityData::treasury, facts.treasury);
    putField(data, CityData::population, facts.population);
    for (int i = 0; i < 4; ++i)
        putField(data, CityData::ratings, facts.ratings[i], i);
    return data;
}
inline QByteArray playerNameItem(const TestFacts &facts)
{
    QByteArray item(savedGameItem(24).size, char(0x24));
    putText(item, PlayerName::name, facts.playerName);
    return item;
}
inline QByteArray gameTimeItem(const TestFacts &facts)
{
    QByteArray item(savedGameItem(28).size, '\0');
    putField(item, GameTime::tick, 17);
    putField(item, GameTime::day, facts.day);
    putField(item, GameTime::month, facts.month);
    putField(item, GameTime::year, facts.year);
    return item;
}
inline QByteArray scenarioNameItem(const TestFacts &facts)
{
    QByteArray item(savedGameItem(79).size, '\0');
    putText(item, ScenarioName::name, facts.scenarioName);
    return item;
}

// Offset of the climate byte in a scenario file.
constexpr int scenarioClimateOffset = 209968 + ScenarioBlock::climate.offset;

// A scenario of exactly 211673 bytes, ending with the climate byte. The bytes
// that are not read hold a filler.
inline QByteArray scenario(const TestMap &map)
{
    QByteArray data(scenarioClimateOffset + 1, char(0x5A));
    data.replace(0, 52488, shortCells(map.graphic));
    data.replace(52488, 26244, byteCells(map.footprint));
    data.replace(78732, 52488, shortCells(map.terrain));
    data.replace(157464, 26244, byteCells(map.variant));
    data.replace(209968, scenarioClimateOffset + 1 - 209968,
                 scenarioBlock(map).left(ScenarioBlock::climate.offset + 1));
    return data;
}

// A scenario of 211692 bytes, the size of the game's own: the whole scenario
// block, then four bytes more.
inline QByteArray wholeScenario(const TestMap &map)
{
    return scenario(map).left(209968) + scenarioBlock(map) + QByteArray(4, '\0');
}

// The 82 items of a saved game, index i holding item i + 1 (so items[16] is the
// figure list). Skipped chunks hold small valid streams, plain items a filler of
// their number.
inline QVector<QByteArray> savedGameItems(const TestMap &map)
{
    QVector<QByteArray> items;
    for (const SavedGameItem &item : savedGameLayout) {
        if (item.storage == ItemStorage::Plain)
            items.append(QByteArray(item.size, char(item.number)));
        else
            items.append(compressedChunk(QByteArray(16, char(item.number))));
    }
    items[0] = int32(0);
    items[1] = int32(102); // the kind marker of the real saved games
    items[2] = compressedChunk(shortCells(map.graphic));
    items[3] = compressedChunk(byteCells(map.footprint));
    items[5] = compressedChunk(shortCells(map.terrain));
    items[10] = byteCells(map.variant);
    items[16] = compressedChunk(figureRecords(map.figures));
    items[17] = int32(24) + QByteArray(24, char(18));
    items[21] = compressedChunk(cityData(map.facts));
    items[23] = playerNameItem(map.facts);
    items[27] = gameTimeItem(map.facts);
    items[40] = scenarioBlock(map);
    items[78] = scenarioNameItem(map.facts);
    return items;
}

// Offset of the climate byte in saved-game item 41, the scenario block.
constexpr int savedClimateOffset = ScenarioBlock::climate.offset;

// Items 1 to 41 of a saved game, the last cut after its climate byte: the file
// ends where the minimap stops reading.
inline QVector<QByteArray> minimapItems(const TestMap &map)
{
    QVector<QByteArray> items = savedGameItems(map).mid(0, 41);
    items[40] = items[40].left(savedClimateOffset + 1);
    return items;
}

inline QByteArray joined(const QVector<QByteArray> &items)
{
    QByteArray data;
    for (const QByteArray &item : items)
        data += item;
    return data;
}

// A whole saved game, all 82 items.
inline QByteArray savedGame(const TestMap &map)
{
    return joined(savedGameItems(map));
}

// Writes the map's size, climate and facts into a scenario block of the newer
// format, at the offsets of its layout: requests and invasions where the block
// holds them, the used ones first.
inline void putNewerBlockFacts(QByteArray &block, const ScenarioBlockLayout &layout,
                               const TestMap &map)
{
    const TestFacts &facts = map.facts;
    putField(block, layout.mapSize, map.mapSize);
    putField(block, layout.climate, map.climate);
    putField(block, layout.startYear, facts.startYear);
    putField(block, layout.initialFunds, facts.initialFunds);
    putField(block, layout.romeSuppliesWheat, facts.romeSuppliesWheat);
    putField(block, layout.rank, facts.rank);
    putText(block, layout.briefDescription, facts.briefDescription);
    for (int i = 0; i < 4; ++i) {
        putField(block, layout.ratingGoals, facts.goals[i], i);
        putField(block, layout.ratingGoalsApply, facts.goalsApply[i], i);
    }
    for (int i = 0; i < 2; ++i) {
        putField(block, layout.populationGoal, facts.populationGoal[i], i);
        putField(block, layout.timeLimit, facts.timeLimit[i], i);
        putField(block, layout.survivalTime, facts.survivalTime[i], i);
    }
    for (int i = 0; i < layout.requestResources.count; ++i)
        putField(block, layout.requestResources, i < facts.requests ? 5 + i : 0, i);
    for (int i = 0; i < layout.invasionTypes.count; ++i)
        putField(block, layout.invasionTypes, i < facts.invasions ? 2 : 0, i);
}

// A scenario of the open engines' newer format at `version`: "VERSION\0", the
// version, the resource version from 8, the plain grids in the sizes of the
// version (terrain of 32 bits from 26 with upper bits set that the minimap must
// cut off, bitfields of 16 bits from 20), the scenario block with the map's
// size, climate and facts at the version's offsets, and, where the requests
// live outside the block, their piece stored plainly.
inline QByteArray newerScenario(const TestMap &map, qint32 version)
{
    const ScenarioBlockLayout &layout = *scenarioBlockLayout(version);
    const TestFacts &facts = map.facts;
    QByteArray data = QByteArray("VERSION\0", 8) + int32(version);
    if (version > 7)
        data += int32(4);
    data += shortCells(map.graphic) + byteCells(map.footprint);
    if (version >= 26) {
        QByteArray wide(cells * 4, '\0');
        for (int i = 0; i < cells; ++i) {
            const quint32 cell = 0xABCD0000u | map.terrain[size_t(i)];
            for (int b = 0; b < 4; ++b)
                wide[4 * i + b] = char(cell >> (8 * b) & 0xFF);
        }
        data += wide;
    } else {
        data += shortCells(map.terrain);
    }
    data += QByteArray(version >= 20 ? 2 * cells : cells, char(0x5B)); // bitfields
    data += byteCells(map.variant) + QByteArray(cells, char(0x5C)) + QByteArray(16, char(0x5D));
    QByteArray block(layout.size, '\0');
    putNewerBlockFacts(block, layout, map);
    data += block;
    if (layout.requestResources.count == 0) {
        // 20 entries of 20 bytes, the used ones first.
        QByteArray piece = int32(16 + 20 * 20) + int32(version) + int32(20) + int32(20);
        for (int i = 0; i < 20; ++i) {
            QByteArray entry(20, '\0');
            putUInt16(entry, 0, quint16(i + 1));
            putUInt16(entry, 2, quint16(i < facts.requests ? 5 + i : 0));
            piece += entry;
        }
        data += int32(qint32(piece.size())) + int32(plainChunkLength) + piece;
    }
    return data;
}

} // namespace GameFileBuilder

#endif
