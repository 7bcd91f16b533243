#ifndef ORVINDEL_TESTS_NEWERSAVEBUILDER_H
#define ORVINDEL_TESTS_NEWERSAVEBUILDER_H

// Builds synthetic saved games in the open engines' newer format, file versions
// 0x67 to 0xbd, piece by piece as the format notes lay them out: the header,
// the grids in the widths of the version, the dynamic pieces with their size
// and record size, the city data and the scenario block by version, and the
// requests piece after it. Written from the notes alone, not from the
// program's tables, so that a misread row in either shows. Chunks are DCL
// streams (StormLib) up to 0x88 and zlib streams from 0x89 (link `storm` and
// ZLIB::ZLIB); any of them can be stored plainly behind the 0x80000000 marker.

#include "gamefilebuilder.h"

#include <zlib.h>

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace NewerSaveBuilder {

using GameFileBuilder::cells;
using GameFileBuilder::int16;
using GameFileBuilder::int32;
using GameFileBuilder::TestFacts;
using GameFileBuilder::TestMap;

struct Building
{
    quint8 state = 1; // 0: an unused record
    quint8 x = 0;     // map coordinates, the border not counted
    quint8 y = 0;
    qint16 type = 0;
    qint16 population = 0; // of a house
};

struct NewerFigure
{
    quint8 type = 0;
    quint8 resource = 0; // the byte after the type: the carried resource
    quint8 state = 1;    // 0: an unused record
    quint8 x = 0;        // map coordinates
    quint8 y = 0;
};

// One piece as it lies in the file.
struct Piece
{
    QByteArray name;
    QByteArray bytes;
};

struct NewerSave
{
    qint32 version = 0x99;
    qint32 resourceVersion = 5; // written from 0x91; sets the resource counts
    // -1: the newest scenario version whose block has the file version's size.
    qint32 scenarioVersion = -1;
    // The terrain's low 16 bits, footprint, variant, map size, climate and
    // facts; the graphic grid, kept up to 0x83, holds the map's too.
    TestMap map;
    // The building grid: the index of the building record on each cell.
    std::vector<quint32> buildingIds = std::vector<quint32>(cells, 0);
    std::vector<Building> buildings;
    std::vector<NewerFigure> figures;
    // Of the records in the dynamic pieces from 0x79; 128 before, fixed.
    qint32 buildingRecordSize = 200;
    qint32 figureRecordSize = 130;
    // Every chunk stored plainly behind the marker instead of compressed.
    bool plainChunks = false;
    // Bits above 15 of every terrain cell where the grid is 32 bits wide; the
    // minimap must cut them off.
    quint32 terrainHighBits = 0x00170000;
};

// The numbers of resources and of food resources that a resource version counts.
inline int resourceCount(qint32 resourceVersion)
{
    switch (resourceVersion) {
    case 3:
        return 17;
    case 4:
        return 18;
    case 5:
        return 22;
    default:
        return 16;
    }
}
inline int foodCount(qint32 resourceVersion)
{
    return resourceVersion <= 1 ? 7 : resourceVersion == 2 ? 5 : 6;
}

// The resource version that the file states; a file without the field counts as 0.
inline qint32 statedResourceVersion(const NewerSave &save)
{
    return save.version > 0x90 ? save.resourceVersion : 0;
}

// The size of the scenario block in a saved game of the file version.
inline int scenarioBlockSize(qint32 version)
{
    if (version <= 0x8c)
        return 1720;
    if (version <= 0x94)
        return 1838;
    if (version <= 0x96)
        return 1562;
    if (version <= 0x9a)
        return 1566;
    if (version == 0x9b)
        return 2466;
    if (version <= 0x9e)
        return 2716;
    if (version <= 0xa2)
        return 1196;
    if (version == 0xa3)
        return 1200;
    if (version <= 0xa9)
        return 1212;
    return 1215;
}

// The scenario version of the block: fixed up to 0x8e, else the one stated.
inline qint32 blockScenarioVersion(const NewerSave &save)
{
    if (save.version <= 0x8c)
        return 1;
    if (save.version == 0x8d)
        return 5;
    if (save.version == 0x8e)
        return 6;
    if (save.scenarioVersion >= 0)
        return save.scenarioVersion;
    static const struct
    {
        int size;
        qint32 scenarioVersion;
    } newest[] = {{1838, 9},  {1562, 11}, {1566, 12}, {2466, 13}, {2716, 15},
                  {1196, 16}, {1200, 17}, {1212, 19}, {1215, 26}};
    for (const auto &row : newest)
        if (row.size == scenarioBlockSize(save.version))
            return row.scenarioVersion;
    return 1;
}

inline QByteArray zlibStream(const QByteArray &plain)
{
    uLongf length = compressBound(uLong(plain.size()));
    QByteArray out(int(length), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                  reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        qFatal("compress2 failed on %d bytes", int(plain.size()));
    out.truncate(int(length));
    return out;
}

// A chunk that decodes to `plain`: its length, then a DCL stream up to 0x88 and
// a zlib stream from 0x89; or the marker and the bytes themselves.
inline QByteArray chunk(const NewerSave &save, const QByteArray &plain)
{
    if (save.plainChunks)
        return int32(plainChunkLength) + plain;
    const QByteArray stream =
        save.version <= 0x88 ? GameFileBuilder::implode(plain) : zlibStream(plain);
    return int32(qint32(stream.size())) + stream;
}

// A dynamic piece: its size, then nothing when it is 0, else the bytes plainly
// or as a chunk.
inline QByteArray dynamicPlain(const QByteArray &plain)
{
    return int32(qint32(plain.size())) + plain;
}
inline QByteArray dynamicChunk(const NewerSave &save, const QByteArray &plain)
{
    return int32(qint32(plain.size())) + (plain.isEmpty() ? QByteArray() : chunk(save, plain));
}

inline QByteArray grid(const std::vector<quint32> &cellsOf, int width)
{
    QByteArray data(int(cellsOf.size()) * width, '\0');
    for (int i = 0; i < int(cellsOf.size()); ++i)
        for (int b = 0; b < width; ++b)
            data[i * width + b] = char(cellsOf[size_t(i)] >> (8 * b) & 0xFF);
    return data;
}
template <typename Cell> std::vector<quint32> wide(const std::vector<Cell> &cellsOf)
{
    return std::vector<quint32>(cellsOf.begin(), cellsOf.end());
}
inline QByteArray filler(int size, char value)
{
    return QByteArray(size, value);
}

inline void put(QByteArray &record, int offset, qint32 value, int size)
{
    record.replace(offset, size, int32(value).left(size));
}

// The records of a list: from 0x79 after an i32 record size, else 128 bytes each
// and `fixedCount` of them. A filler sits where nothing is written.
inline QByteArray buildingRecords(const NewerSave &save)
{
    const bool dynamic = save.version >= 0x79;
    const int size = dynamic ? save.buildingRecordSize : 128;
    const int count = dynamic ? int(save.buildings.size()) : 10000;
    QByteArray data = dynamic ? int32(size) : QByteArray();
    for (int i = 0; i < count; ++i) {
        QByteArray record(size, char(0x3C));
        const Building building =
            i < int(save.buildings.size()) ? save.buildings[size_t(i)] : Building{0, 0, 0, 0, 0};
        put(record, 0, building.state, 1);
        put(record, 6, building.x, 1);
        put(record, 7, building.y, 1);
        put(record, 10, building.type, 2);
        put(record, 22, building.population, 2);
        data += record;
    }
    return data;
}
inline QByteArray figureRecords(const NewerSave &save)
{
    const bool dynamic = save.version >= 0x79;
    const int size = dynamic ? save.figureRecordSize : 128;
    const int count = dynamic ? int(save.figures.size()) : 5000;
    const int shift = save.version >= 0xaa ? 4 : 0;
    QByteArray data = dynamic ? int32(size) : QByteArray();
    for (int i = 0; i < count; ++i) {
        QByteArray record(size, '\0');
        const NewerFigure figure =
            i < int(save.figures.size()) ? save.figures[size_t(i)] : NewerFigure{0, 0, 0, 0, 0};
        put(record, 10 + shift, figure.type, 1);
        put(record, 11 + shift, figure.resource, 1);
        put(record, 14 + shift, figure.state, 1);
        put(record, 20 + shift, figure.x, 1);
        put(record, 21 + shift, figure.y, 1);
        data += record;
    }
    return data;
}

// The city data with the facts at the version's places.
inline QByteArray cityData(const NewerSave &save)
{
    const TestFacts &facts = save.map.facts;
    const qint32 v = save.version;
    const int r = resourceCount(statedResourceVersion(save));
    const int fd = foodCount(statedResourceVersion(save));
    const int size =
        v <= 0x90 ? 36136 : 11837 + 18 * (r - 16) + 4 * (fd - 7) + (v >= 0xba ? 44 : 0);
    QByteArray data(size, char(0x11));
    const bool early = v <= 0x8f;
    put(data, early ? 18076 : 0, facts.taxRate, 4);
    put(data, early ? 18080 : 4, facts.treasury, 4);
    put(data, early ? 18104 : 24, facts.population, 4);
    const int ratings = early       ? 34844
                        : v == 0x90 ? 10899
                                    : 10535 + 18 * r + 4 * fd + (v >= 0xb8 ? 8 : 0);
    for (int i = 0; i < 4; ++i)
        put(data, ratings + 4 * i, facts.ratings[i], 4);
    return data;
}

// The scenario block by its scenario version, at the file version's size.
inline QByteArray scenarioBlock(const NewerSave &save)
{
    const ScenarioBlockLayout &layout = *scenarioBlockLayout(blockScenarioVersion(save));
    QByteArray block(scenarioBlockSize(save.version), '\0');
    GameFileBuilder::putNewerBlockFacts(block, layout, save.map);
    // The map's cell geometry after the width, as the engines write it.
    const int n = save.map.mapSize;
    put(block, layout.mapSize.offset + 4, n, 4);
    put(block, layout.mapSize.offset + 8, (162 - n) / 2 * 163, 4);
    put(block, layout.mapSize.offset + 12, 162 - n, 4);
    return block;
}

// The requests piece after the block (from 0x95): a 16-byte header, then 20
// entries of 20 bytes, the used ones first.
inline QByteArray requestsPiece(const NewerSave &save)
{
    QByteArray piece =
        int32(16 + 20 * 20) + int32(blockScenarioVersion(save)) + int32(20) + int32(20);
    for (int i = 0; i < 20; ++i) {
        QByteArray entry(20, '\0');
        put(entry, 0, i + 1, 2);
        put(entry, 2, i < save.map.facts.requests ? 1 + i : 0, 2);
        put(entry, 4, 100, 2);
        piece += entry;
    }
    return piece;
}

// Every piece of the file, in its order, up to the requests piece.
inline std::vector<Piece> newerSavePieces(const NewerSave &save)
{
    const qint32 v = save.version;
    const TestMap &map = save.map;
    const TestFacts &facts = map.facts;
    std::vector<Piece> pieces;
    auto add = [&pieces](const char *name, const QByteArray &bytes) {
        pieces.push_back({name, bytes});
    };
    add("campaign mission", int32(0));
    add("file version", int32(v));
    if (v > 0x90)
        add("resource version", int32(save.resourceVersion));
    if (v > 0x8e)
        add("scenario version", int32(blockScenarioVersion(save)));
    if (v <= 0x83)
        add("graphic grid", chunk(save, grid(wide(map.graphic), v <= 0x76 ? 2 : 4)));
    add("edge grid", chunk(save, grid(wide(map.footprint), 1)));
    add("building grid", chunk(save, grid(save.buildingIds, v <= 0xa8 ? 2 : 4)));
    std::vector<quint32> terrain = wide(map.terrain);
    if (v >= 0x87)
        for (quint32 &cell : terrain)
            cell |= save.terrainHighBits;
    add("terrain grid", chunk(save, grid(terrain, v <= 0x86 ? 2 : 4)));
    add("aqueduct grid", chunk(save, filler(cells, 0)));
    add("figure grid", chunk(save, filler(2 * cells, 0)));
    add("bitfields grid", chunk(save, filler(v <= 0xa9 ? cells : 2 * cells, 0x21)));
    add("sprite grid", chunk(save, filler(cells, 0)));
    add("random grid", GameFileBuilder::byteCells(map.variant));
    for (const char *name : {"desirability grid", "elevation grid", "building damage grid",
                             "aqueduct backup grid", "sprite backup grid"})
        add(name, chunk(save, filler(cells, 0)));
    if (v <= 0x78) {
        add("figures", chunk(save, figureRecords(save)));
        add("figure routes", chunk(save, filler(6000, 0)));
        add("route paths", chunk(save, filler(1500000, 0)));
        add("formations", chunk(save, filler(32000, 0)));
    } else {
        add("figures", dynamicChunk(save, figureRecords(save)));
        add("figure routes", dynamicChunk(save, QByteArray()));
        add("route paths", dynamicChunk(save, QByteArray()));
        add("formations", dynamicChunk(save, int32(40) + filler(80, 0x22)));
    }
    add("formation totals", filler(12, 0x23));
    add("city data", chunk(save, cityData(save)));
    if (v <= 0x8f)
        add("unknown", filler(2, 0x24));
    QByteArray player(64, '\0');
    player.replace(32, 32, facts.playerName.left(32).leftJustified(32, '\0'));
    add("player name", player);
    if (v <= 0x8f)
        add("city faction", int32(1));
    add("buildings",
        v <= 0x78 ? chunk(save, buildingRecords(save)) : dynamicChunk(save, buildingRecords(save)));
    add("view orientation", int32(0));
    QByteArray time(20, '\0');
    put(time, 4, facts.day, 4);
    put(time, 8, facts.month, 4);
    put(time, 12, facts.year, 4);
    add("game time", time);
    add("highest building id", filler(8, 0x2d));
    add("random seed", filler(8, 0x2e));
    add("camera", filler(8, 0x2f));
    if (v <= 0x80)
        add("culture building counts", filler(132, 0x25));
    else if (v <= 0x91)
        add("culture building counts", dynamicPlain(filler(12, 0x25)));
    add("graph order", filler(v <= 0x8f ? 8 : 4, 0x26));
    add("emperor change time", filler(8, 0x27));
    add("empire", filler(12, 0x27));
    if (v > 0x9c)
        add("empire map image", dynamicPlain(filler(10, 0x28)));
    add("empire cities",
        v <= 0x93 ? chunk(save, filler(2706, 0x29)) : dynamicChunk(save, filler(66, 0x29)));
    if (v <= 0x80)
        add("industry building counts", filler(128, 0x2a));
    else if (v <= 0x91)
        add("industry building counts", dynamicPlain(filler(16, 0x2a)));
    add("trade prices", filler(8 * resourceCount(statedResourceVersion(save)), 0x2b));
    add("figure names", filler(84, 0x2c));
    add("culture coverage", filler(60, 0x2c));
    add("scenario block", scenarioBlock(save));
    if (v >= 0x95)
        add("requests", dynamicPlain(requestsPiece(save)));
    return pieces;
}

inline QByteArray joined(const std::vector<Piece> &pieces)
{
    QByteArray data;
    for (const Piece &piece : pieces)
        data += piece.bytes;
    return data;
}

inline QByteArray newerSavedGame(const NewerSave &save)
{
    return joined(newerSavePieces(save));
}

// A small city to draw: the map with its lake, a house, a reservoir with an
// aqueduct beside it, a building of the newer engine only, a building tile
// whose id points past the list and one at the unused record 0, and three
// figures, a wolf among them.
inline NewerSave smallCity(qint32 version)
{
    NewerSave save;
    save.version = version;
    save.map = TestMap::withLake(40, 1);
    save.buildings = {Building{0, 0, 0, 0, 0}, Building{1, 5, 5, 12, 40}, Building{1, 8, 5, 90, 0},
                      Building{1, 12, 5, 181, 0}};
    const int s = (162 - save.map.mapSize) / 2;
    auto cell = [s](int x, int y) { return size_t((y + s) * 162 + x + s); };
    for (int i = 1; i < int(save.buildings.size()); ++i) {
        const Building &b = save.buildings[size_t(i)];
        save.buildingIds[cell(b.x, b.y)] = quint32(i);
        save.map.terrain[cell(b.x, b.y)] = 8;
    }
    save.map.terrain[cell(9, 5)] = 256;
    save.buildingIds[cell(14, 5)] = 77;
    save.map.terrain[cell(14, 5)] = 8;
    save.map.terrain[cell(16, 5)] = 8 | 256;
    save.figures = {NewerFigure{0, 0, 0, 0, 0}, NewerFigure{11, 0, 1, 3, 4},
                    NewerFigure{69, 0, 1, 10, 10}, NewerFigure{45, 0, 1, 20, 21}};
    return save;
}

} // namespace NewerSaveBuilder

#endif
