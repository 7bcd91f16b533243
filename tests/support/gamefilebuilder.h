#ifndef ORVINDEL_TESTS_GAMEFILEBUILDER_H
#define ORVINDEL_TESTS_GAMEFILEBUILDER_H

// Builds small synthetic Caesar 3 game files for tests: a scenario with its items
// at their fixed offsets, or a saved game as its sequence of 30 items, with the
// compressed chunks imploded by StormLib (link `storm`).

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

// A scenario of exactly 211673 bytes, ending with the climate byte. The bytes
// that are not read hold a filler.
inline QByteArray scenario(const TestMap &map)
{
    QByteArray data(211673, char(0x5A));
    data.replace(0, 52488, shortCells(map.graphic));
    data.replace(52488, 26244, byteCells(map.footprint));
    data.replace(78732, 52488, shortCells(map.terrain));
    data.replace(157464, 26244, byteCells(map.variant));
    data.replace(210356, 4, int32(map.mapSize));
    data[211672] = char(map.climate);
    return data;
}

// The items of a saved game, index i holding item i + 1 (so items[16] is the
// figure list), ending with the climate byte. Skipped chunks hold small valid
// streams, skipped blocks a filler.
inline QVector<QByteArray> savedGameItems(const TestMap &map)
{
    QVector<QByteArray> items(30);
    auto skippedChunk = [](int number) { return compressedChunk(QByteArray(16, char(number))); };
    items[0] = int32(0);
    items[1] = int32(102); // the kind marker of the real saved games
    items[2] = compressedChunk(shortCells(map.graphic));
    items[3] = compressedChunk(byteCells(map.footprint));
    items[4] = skippedChunk(5);
    items[5] = compressedChunk(shortCells(map.terrain));
    for (int number = 7; number <= 10; ++number)
        items[number - 1] = skippedChunk(number);
    items[10] = byteCells(map.variant);
    for (int number = 12; number <= 16; ++number)
        items[number - 1] = skippedChunk(number);
    items[16] = compressedChunk(figureRecords(map.figures));
    items[17] = int32(24) + QByteArray(24, char(18));
    items[18] = skippedChunk(19);
    items[19] = skippedChunk(20);
    items[20] = QByteArray(12, char(21));
    items[21] = skippedChunk(22);
    items[22] = QByteArray(70, char(23));
    items[23] = skippedChunk(24);
    items[24] = QByteArray(208, char(25));
    items[25] = skippedChunk(26);
    items[26] = QByteArray(788, char(27));
    items[27] = int32(map.mapSize);
    items[28] = QByteArray(1312, char(29));
    items[29] = QByteArray(1, char(map.climate));
    return items;
}

inline QByteArray joined(const QVector<QByteArray> &items)
{
    QByteArray data;
    for (const QByteArray &item : items)
        data += item;
    return data;
}

inline QByteArray savedGame(const TestMap &map)
{
    return joined(savedGameItems(map));
}

} // namespace GameFileBuilder

#endif
