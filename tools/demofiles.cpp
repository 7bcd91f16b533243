#include "tools/demofiles.h"

#include "tools/demoisland.h"
#include "tools/prng.h"

#include <StormLib.h>

namespace {

constexpr int side = DemoIsland::gridSide;
constexpr int cellCount = side * side;

void putUInt16(QByteArray &out, int offset, quint16 value)
{
    out[offset] = char(value & 0xff);
    out[offset + 1] = char(value >> 8);
}

void putInt32(QByteArray &out, int offset, qint32 value)
{
    const quint32 bits = quint32(value);
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((bits >> (8 * i)) & 0xff);
}

// A 162 x 162 grid of one tile field, row by row, little-endian.
QByteArray shortGrid(const DemoIsland &island, quint16 DemoTile::*field)
{
    QByteArray grid(cellCount * 2, '\0');
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            putUInt16(grid, (y * side + x) * 2, island.cell(x, y).*field);
    return grid;
}

QByteArray byteGrid(const DemoIsland &island, quint8 DemoTile::*field)
{
    QByteArray grid(cellCount, '\0');
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            grid[y * side + x] = char(island.cell(x, y).*field);
    return grid;
}

// A byte per tile, computed from the tile.
template <typename Rule> QByteArray tileBytes(const DemoIsland &island, Rule rule)
{
    QByteArray grid(cellCount, '\0');
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            grid[y * side + x] = char(rule(island.cell(x, y)));
    return grid;
}

// Per-tile bookkeeping bits that both file kinds carry and the minimap never reads:
// every other tile of the square at random gets the value 32.
QByteArray tileBits(const DemoIsland &island)
{
    Prng bits(0x3956c25bf348b538ull);
    return tileBytes(island, [&](const DemoTile &t) {
        return t.terrain == Terrain::offMap ? 0 : (bits.below(2) ? 32 : 0);
    });
}

// Compresses with StormLib's DCL implode and checks that StormLib's own decoder
// gives the data back, so a broken chunk never reaches the demo file.
bool implode(const QByteArray &raw, QByteArray &packed, QString &why)
{
    QByteArray input = raw; // the compressor takes a non-const pointer
    packed = QByteArray(raw.size() * 2 + 1024, '\0');
    int packedLength = int(packed.size());
    if (!SCompImplode(packed.data(), &packedLength, input.data(), int(input.size())) ||
        packedLength <= 2 || packedLength > packed.size()) {
        why = QStringLiteral("cannot compress a chunk of %1 bytes").arg(raw.size());
        return false;
    }
    packed.truncate(packedLength);
    QByteArray check(raw.size(), '\0');
    int checkLength = int(check.size());
    QByteArray stream = packed;
    if (!SCompExplode(check.data(), &checkLength, stream.data(), int(stream.size())) ||
        checkLength != raw.size() || check != raw) {
        why = QStringLiteral("a compressed chunk of %1 bytes does not decode back").arg(raw.size());
        return false;
    }
    return true;
}

// Appends the items of a saved game one after the other.
class ItemWriter
{
public:
    void int32(qint32 value)
    {
        QByteArray four(4, '\0');
        putInt32(four, 0, value);
        out += four;
    }
    void bytes(const QByteArray &plain) { out += plain; }
    // A signed 32-bit length, then the DCL implode stream.
    void chunk(const QByteArray &raw)
    {
        if (!why.isEmpty())
            return;
        QByteArray packed;
        if (!implode(raw, packed, why))
            return;
        int32(qint32(packed.size()));
        out += packed;
    }

    QByteArray out;
    QString why; // the first failure; empty while none
};

// 1000 records of 128 bytes. Record 0 stays empty, as the game keeps it; each
// figure then gets a record with its type at 10 and its tile at 20 and 21, plus an
// in-use byte, a heading and the tile's grid offset, which the minimap skips.
QByteArray figureRecords(const DemoIsland &island)
{
    constexpr int recordSize = 128, capacity = 1000;
    QByteArray records(recordSize * capacity, '\0');
    Prng headings(0x59f111f1b605d019ull);
    int slot = 1;
    for (const DemoFigure &f : island.figures()) {
        if (slot >= capacity)
            break;
        const int at = slot * recordSize;
        records[at] = 1;
        putUInt16(records, at + 10, f.type);
        records[at + 20] = char(f.x);
        records[at + 21] = char(f.y);
        records[at + 22] = char(headings.below(8));
        const int s = island.regionOffset();
        putUInt16(records, at + 24, quint16((f.y + s) * side + f.x + s));
        ++slot;
    }
    return records;
}

// Which figure record stands on each tile (the last one wins), 0 for none.
QByteArray figureGrid(const DemoIsland &island)
{
    QByteArray grid(cellCount * 2, '\0');
    const int s = island.regionOffset();
    int slot = 1;
    for (const DemoFigure &f : island.figures())
        putUInt16(grid, ((f.y + s) * side + f.x + s) * 2, quint16(slot++));
    return grid;
}

// One record of 128 bytes per building, with its number and its top corner tile.
QByteArray buildingRecords(const DemoIsland &island)
{
    int count = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            count = qMax(count, int(island.cell(x, y).building));
    QByteArray records((count + 1) * 128, '\0');
    for (int y = side - 1; y >= 0; --y)
        for (int x = side - 1; x >= 0; --x) {
            const quint16 number = island.cell(x, y).building;
            if (number == 0)
                continue;
            const int at = number * 128;
            records[at] = 1;
            putUInt16(records, at + 2, number);
            records[at + 4] = char(x);
            records[at + 5] = char(y);
        }
    return records;
}

// The items from the start of a saved game to its figure list: the grids, most
// as chunks, and the figure records. Both kinds of demo save begin alike.
void writeMapItems(ItemWriter &w, const DemoIsland &island)
{
    const QByteArray nothing(cellCount, '\0');
    const QByteArray aqueducts = tileBytes(
        island, [](const DemoTile &t) { return (t.terrain & Terrain::aqueduct) ? 1 : 0; });

    w.int32(0);   // read and not used
    w.int32(102); // non-zero: this is what marks the file as a saved game
    w.chunk(shortGrid(island, &DemoTile::graphic));
    w.chunk(byteGrid(island, &DemoTile::footprint));
    w.chunk(shortGrid(island, &DemoTile::building));
    w.chunk(shortGrid(island, &DemoTile::terrain));
    w.chunk(aqueducts);
    w.chunk(figureGrid(island));
    w.chunk(tileBits(island));
    w.chunk(nothing);
    w.bytes(byteGrid(island, &DemoTile::variant));
    w.chunk(tileBytes(island, [](const DemoTile &t) {
        return (t.terrain & Terrain::building) ? 6 : (t.terrain & Terrain::road) ? 2 : 0;
    }));
    w.chunk(tileBytes(island,
                      [](const DemoTile &t) { return (t.terrain & Terrain::elevation) ? 2 : 0; }));
    w.chunk(nothing);
    w.chunk(aqueducts);
    w.chunk(nothing);
    w.chunk(figureRecords(island));
}

void putText(QByteArray &out, int offset, const QByteArray &text, int size)
{
    out.replace(offset, qMin(int(text.size()), size), text.left(size));
}

// The scenario block (1720 bytes) of a saved game, with the few fields that
// tell about the map filled in.
QByteArray scenarioBlock(const DemoIsland &island, int climate, const DemoCity &city)
{
    QByteArray block(1720, '\0');
    putUInt16(block, 0, quint16(city.startYear));
    putInt32(block, 376, 5000); // initial funds
    putInt32(block, 388, island.mapSize());
    putInt32(block, 392, island.mapSize());
    putText(block, 404, city.briefDescription, 63);
    putUInt16(block, 1014, 2); // rank: Engineer
    putInt32(block, 1616, 1);  // a population goal applies:
    putInt32(block, 1620, 5000);
    block[1704] = char(climate);
    return block;
}

// The city data (36136 bytes decoded): tax rate, treasury, population, ratings.
QByteArray cityData(const DemoCity &city)
{
    QByteArray data(36136, '\0');
    putInt32(data, 18076, city.taxRate);
    putInt32(data, 18080, city.treasury);
    putInt32(data, 18104, city.population);
    for (int i = 0; i < 4; ++i)
        putInt32(data, 34844 + 4 * i, city.ratings[i]);
    return data;
}

} // namespace

QByteArray scenarioFile(const DemoIsland &island, int climate)
{
    // As long as the game's own scenario files; everything between and after the
    // items below stays zero.
    QByteArray file(211692, '\0');
    file.replace(0, cellCount * 2, shortGrid(island, &DemoTile::graphic));
    file.replace(52488, cellCount, byteGrid(island, &DemoTile::footprint));
    file.replace(78732, cellCount * 2, shortGrid(island, &DemoTile::terrain));
    file.replace(131220, cellCount, tileBits(island));
    file.replace(157464, cellCount, byteGrid(island, &DemoTile::variant));
    putInt32(file, 210356, island.mapSize());
    file[211672] = char(climate);
    return file;
}

// The items the minimap skips get contents of their own kind and size: grids of
// building numbers, aqueduct tiles, figure positions and the like, tables of
// records, zero-filled tables. Skipped or not, every chunk is a valid stream.
QByteArray savedGameFile(const DemoIsland &island, int climate, QString &why)
{
    ItemWriter w;
    writeMapItems(w, island);
    // A plain table with its own length field; 600 bytes, not the 1200 that a
    // length of 0 would stand for.
    w.int32(600);
    w.bytes(QByteArray(600, '\0'));
    // Small tables of different sizes, so that all three window sizes of the
    // compressor (1024, 2048 and 4096 bytes) occur among the chunks.
    w.chunk(QByteArray(1000, '\0'));
    w.chunk(QByteArray(6400, '\0'));
    w.bytes(QByteArray(12, '\0'));
    w.chunk(QByteArray(11956, '\0'));
    w.bytes(QByteArray(70, '\0'));
    w.chunk(buildingRecords(island));
    w.bytes(QByteArray(208, '\0'));
    w.chunk(QByteArray(2000, '\0'));
    w.bytes(QByteArray(788, '\0'));
    w.int32(island.mapSize());
    w.bytes(QByteArray(1312, '\0'));
    w.bytes(QByteArray(1, char(climate)));
    // The game's later tables follow; the minimap reads nothing of them.
    w.chunk(QByteArray(4000, '\0'));

    why = w.why;
    return why.isEmpty() ? w.out : QByteArray();
}

// Every item of the game's own saves in its order and size; chunks that the
// game fills with tables hold zeros of the right size, which compress to a few
// bytes.
QByteArray citySavedGameFile(const DemoIsland &island, int climate, const DemoCity &city,
                             QString &why)
{
    const auto zeros = [](int size) { return QByteArray(size, '\0'); };
    ItemWriter w;
    writeMapItems(w, island); // items 1 to 17
    w.chunk(zeros(1200));     // 18: figure routes
    w.chunk(zeros(300000));   // 19: route paths
    w.chunk(zeros(6400));     // 20: formations
    w.bytes(zeros(12));       // 21: formation totals
    w.chunk(cityData(city));  // 22: city data
    w.bytes(zeros(2));        // 23
    w.bytes(zeros(32));       // 24: the player's name after 32 unused bytes
    QByteArray player = zeros(32);
    putText(player, 0, city.playerName, 31);
    w.bytes(player);
    w.bytes(zeros(4)); // 25: city faction
    QByteArray buildings = buildingRecords(island);
    buildings.append(zeros(256000 - int(buildings.size())));
    w.chunk(buildings);                             // 26: buildings
    w.int32(0);                                     // 27: view orientation
    w.int32(0);                                     // 28: the game time: tick,
    w.int32(city.day);                              //     day within the month,
    w.int32(city.month);                            //     month,
    w.int32(city.year);                             //     year,
    w.int32(0);                                     //     a day count
    w.bytes(zeros(184));                            // 29 to 35
    w.chunk(zeros(2706));                           // 36: empire cities
    w.bytes(zeros(400));                            // 37 to 40
    w.bytes(scenarioBlock(island, climate, city));  // 41
    w.bytes(zeros(4 + 60 + 4));                     // 42 to 44
    w.chunk(zeros(16000));                          // 45: messages
    w.bytes(zeros(12 + 10 + 80 + 80 + 8 + 4 + 12)); // 46 to 52
    w.chunk(zeros(3232));                           // 53: invasion warnings
    w.int32(1);                                     // 54: a custom scenario
    w.bytes(zeros(8960 + 4 + 4804));                // 55 to 57
    w.chunk(zeros(1000));                           // 58 to 60
    w.chunk(zeros(1000));
    w.chunk(zeros(4000));
    w.bytes(zeros(32 + 16 + 20 + 6400 + 32 + 24 + 4 + 16)); // 61 to 68
    w.chunk(zeros(1280));                                   // 69, 70
    w.chunk(zeros(1280));
    w.bytes(zeros(4 + 4 + 16 + 40 + 900 + 16 + 2 + 8)); // 71 to 78
    QByteArray scenario = zeros(65);
    putText(scenario, 0, city.scenarioName, 64);
    w.bytes(scenario);          // 79: scenario name
    w.bytes(zeros(32 + 4 + 8)); // 80 to 82
    w.bytes(zeros(280));        // trailing bytes, as the game leaves them

    why = w.why;
    return why.isEmpty() ? w.out : QByteArray();
}
