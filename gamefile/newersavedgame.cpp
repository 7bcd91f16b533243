// The walk over a newer saved game's pieces, from the first byte to the
// scenario block and the requests piece after it. Pieces the minimap and the
// facts do not take are stepped over by their sizes, their chunks undecoded, so
// damage inside them goes unnoticed as long as their size fields are right.

#include "gamefile/newersavedgame.h"

#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/savedgamelayout.h"
#include "gamefile/scenarioblocklayout.h"
#include "inflate/inflater.h"
#include "map/grid.h"

#include <cstring>

namespace NewerSavedGame {

namespace {

constexpr int side = gameGridSide;
constexpr std::int32_t cells = side * side;
// The fields that the overlay reads from a figure record end here; from 0xaa
// they lie 4 bytes further on. The building record's fields end at 24.
constexpr std::size_t figureFieldsEnd = 22;
constexpr std::size_t buildingFieldsEnd = 24;
// The records of the lists that are not dynamic yet (up to 0x78).
constexpr std::size_t fixedRecordSize = 128;
// 5000 records of 128 bytes are the 640000 bytes that the table gives the figures piece.
constexpr std::size_t fixedFigureCount = 5000; // the buildings: 10000, as their piece's size says
// The requests piece: a header of its own size, the scenario version, the entry
// count and the entry size; each entry starts with i16 year, i16 resource, u16
// amount, and one with resource 0 is unused.
constexpr std::size_t requestsHeaderBytes = 16;
constexpr std::size_t requestEntryFields = 6;
constexpr std::size_t requestResourceOffset = 2;

// The caller must have four bytes at `at`. They are joined as unsigned numbers, so that a set top
// bit does not overflow a signed shift: ff ff ff ff gives -1.
std::int32_t int32At(const unsigned char *at)
{
    return std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                        std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
}
std::uint32_t uint32At(const unsigned char *at)
{
    return std::uint32_t(int32At(at));
}
std::int16_t int16At(const unsigned char *at)
{
    return std::int16_t(std::uint16_t(at[0] | at[1] << 8));
}

std::string number(long long value)
{
    return std::to_string(value);
}
std::string sizeText(std::size_t value)
{
    return std::to_string(value);
}

// Where a piece lies in the file, before any decoding.
struct Span
{
    // Points into the file's bytes, not a copy, so a span is good only as long as they are.
    const unsigned char *bytes = nullptr;
    std::size_t length = 0;      // bytes in the file
    std::size_t decodedSize = 0; // bytes once decoded
    // Stays false for a plain piece and also for a chunk whose length field says that its bytes
    // are stored as they are; decode then copies.
    bool compressed = false;
    bool absent = false; // a dynamic piece of size 0
};

// A position that moves forward through the file's bytes, which the walk borrows. step finds a
// piece's bytes and moves past them, and decode turns them into the piece later, if at all. A
// failed decode thus leaves the position right for the next piece, while after a failed step the
// next piece cannot be found.
class Walk
{
public:
    Walk(const unsigned char *bytes, std::size_t length, std::int32_t fileVersion)
        : data(bytes), size(length), version(fileVersion)
    {
    }

    // Fails with the reason of the piece being read.
    bool fail(const std::string &why)
    {
        // The first reason stays until the caller clears it. A caller that goes on after a failure
        // must do so, or a later failure would be reported with the old reason.
        if (reason.empty())
            reason = std::string(piece) + ": " + why;
        return false;
    }
    // Keeps the pointer, not a copy, so the name must outlive its use in the reasons; the piece
    // table uses string literals.
    void begin(const char *name) { piece = name; }
    std::size_t position() const { return at; }

    bool take(std::size_t count, const unsigned char **bytes)
    {
        // `at` never passes `size`, so this subtraction cannot wrap, as `at + count` could for a
        // huge count.
        if (size - at < count)
            return fail("the file ends early");
        *bytes = data + at;
        at += count;
        return true;
    }
    bool readInt32(std::int32_t *value)
    {
        const unsigned char *bytes = nullptr;
        if (!take(4, &bytes))
            return false;
        *value = int32At(bytes);
        return true;
    }

    // Steps over a piece, noting where its bytes lie.
    bool step(const Piece &p, Span *span)
    {
        begin(p.name);
        switch (p.storage) {
        case Storage::Plain:
            span->decodedSize = std::size_t(p.size);
            span->length = span->decodedSize;
            return take(span->length, &span->bytes);
        case Storage::Chunk:
            return chunk(std::size_t(p.size), span);
        case Storage::DynamicPlain:
        case Storage::DynamicChunk:
            break;
        }
        // A dynamic piece states its decoded size in the file, and the size in the table is not
        // used. A dynamic chunk has two numbers before its data: the decoded size here, then the
        // compressed length that chunk reads.
        std::int32_t stated = 0;
        if (!readInt32(&stated))
            return false;
        // Nothing follows a size of 0, not even a chunk's length field; reading one would take the
        // next piece's first bytes for it.
        if (stated == 0) {
            span->absent = true;
            return true;
        }
        if (stated < 0)
            return fail("a piece of " + number(stated) + " bytes");
        // decode allocates this many bytes, so a damaged size must be stopped here, before it
        // becomes a huge allocation.
        if (stated > largestPiece)
            return fail("a piece of " + number(stated) + " bytes, more than 64 MiB");
        if (p.storage == Storage::DynamicChunk)
            return chunk(std::size_t(stated), span);
        span->decodedSize = std::size_t(stated);
        span->length = span->decodedSize;
        return take(span->length, &span->bytes);
    }

    // The bytes of a piece as decoded: exactly its size, or false with the reason.
    bool decode(const Span &span, std::vector<unsigned char> *out)
    {
        // The buffer gets the piece's exact size before decoding, so that the readers of fixed
        // pieces can use their offsets without testing the size again.
        out->assign(span.decodedSize, 0);
        if (!span.compressed) {
            if (span.length > 0)
                std::memcpy(out->data(), span.bytes, span.length);
            return true;
        }
        std::string why;
        // The packing goes by the file version: zlib from 0x89 on, a DCL stream before that.
        if (version >= 0x89) {
            if (!inflateZlib(span.bytes, span.length, out->data(), out->size(), &why))
                return fail(why);
            return true;
        }
        return explode(span, out);
    }

    std::string reason;
    const char *piece = "";

private:
    bool chunk(std::size_t decodedSize, Span *span)
    {
        span->decodedSize = decodedSize;
        std::int32_t length = 0;
        if (!readInt32(&length))
            return false;
        // Tested before the bounds below, since this value is a mark and not a length: the piece's
        // decoded size then tells how many bytes follow.
        if (length == plainChunkLength) {
            span->length = decodedSize;
            return take(span->length, &span->bytes);
        }
        if (length <= 0)
            return fail("a compressed length of " + number(length) + " bytes");
        if (length > largestPiece)
            return fail("a compressed length of " + number(length) + " bytes, more than 64 MiB");
        span->compressed = true;
        span->length = std::size_t(length);
        return take(span->length, &span->bytes);
    }

    // A DCL stream that must give exactly the piece's bytes.
    bool explode(const Span &span, std::vector<unsigned char> *out)
    {
        MemoryByteSource source(span.bytes, std::int64_t(span.length));
        Exploder decoder(&source, int(span.length), false);
        const int produced = decoder.read(out->data(), int(out->size()));
        if (decoder.hasError())
            return fail(decoder.errorString());
        // A stream that ends early would leave zeros at the end of the buffer, which would pass
        // for real cells or records.
        if (std::size_t(produced) != out->size())
            return fail("the stream ends after " + number(produced) + " of " +
                        sizeText(out->size()) + " bytes");
        return true;
    }

    const unsigned char *data;
    std::size_t size;
    std::int32_t version;
    std::size_t at = 0;
};

// Widens or narrows a grid's 1, 2 or 4 byte cells to Cell, keeping the bits in `mask`: a 4-byte
// cell 0x00012345 with mask 0xffff gives 0x2345. `bytes` must hold a full grid of `cellBytes` per
// cell, which the table's size and decode see to.
template <typename Cell>
void readCells(const std::vector<unsigned char> &bytes, int cellBytes, std::vector<Cell> *cellsOut,
               std::uint32_t mask)
{
    cellsOut->resize(std::size_t(cells));
    for (std::size_t i = 0; i < std::size_t(cells); ++i) {
        const unsigned char *at = bytes.data() + i * std::size_t(cellBytes);
        std::uint32_t value = at[0];
        if (cellBytes >= 2)
            value |= std::uint32_t(at[1]) << 8;
        if (cellBytes == 4)
            value |= std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
        (*cellsOut)[i] = Cell(value & mask);
    }
}

// A dynamic list's record size and records, bounded: the size must hold the
// fields read and go into the records' bytes a whole number of times.
bool listRecords(Walk &walk, const std::vector<unsigned char> &piece, std::size_t fieldsEnd,
                 const unsigned char **records, std::size_t *recordSize, std::size_t *count)
{
    // The piece is an i32 record size and then the records. A piece of 1284 bytes that states 128
    // has 1280 bytes of records, so 10 of them. The size alone, with no records after it, is a
    // valid list of none.
    if (piece.size() < 4)
        return walk.fail("a piece of " + sizeText(piece.size()) +
                         " bytes, too small for its record size");
    const std::int32_t stated = int32At(piece.data());
    const std::size_t bytes = piece.size() - 4;
    // Must come before the tests below: a negative size would turn into a huge unsigned one, and
    // zero would divide by zero.
    if (stated <= 0)
        return walk.fail("a record size of " + number(stated) + " bytes");
    if (std::size_t(stated) < fieldsEnd)
        return walk.fail("a record size of " + number(stated) +
                         " bytes, too small for the fields read (" + sizeText(fieldsEnd) + ")");
    // The division test below would refuse such a size too; this one only gives a plainer reason.
    if (bytes > 0 && std::size_t(stated) > bytes)
        return walk.fail("a record size of " + number(stated) + " bytes, larger than its piece (" +
                         sizeText(bytes) + ")");
    if (bytes % std::size_t(stated) != 0)
        return walk.fail(sizeText(bytes) + " bytes of records do not divide into records of " +
                         number(stated));
    *records = piece.data() + 4;
    *recordSize = std::size_t(stated);
    *count = bytes / std::size_t(stated);
    return true;
}

// Makes one figure of each record, whatever its type, so that a figure's index is its record's
// number. A fixed list has 5000 records of 128 bytes; a dynamic one brings its own size and count.
bool readFigures(Walk &walk, const std::vector<unsigned char> &piece, bool dynamic,
                 std::int32_t version, Contents *contents)
{
    // From 0xaa the type moves from bytes 10 and 11 to 14 and 15, and x and y from 20 and 21 to 24
    // and 25. The smallest record allowed grows with them, from 22 to 26 bytes, which keeps the
    // reads below inside the record.
    const std::size_t shift = version >= 0xaa ? 4 : 0;
    const unsigned char *records = piece.data();
    std::size_t recordSize = fixedRecordSize;
    std::size_t count = fixedFigureCount;
    if (dynamic &&
        !listRecords(walk, piece, figureFieldsEnd + shift, &records, &recordSize, &count))
        return false;
    contents->figures.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *record = records + i * recordSize;
        Figure &figure = contents->figures[i];
        figure.type = std::uint16_t(record[10 + shift] | record[11 + shift] << 8);
        figure.x = record[20 + shift];
        figure.y = record[21 + shift];
    }
    return true;
}

// Takes the piece's memory over by a swap instead of copying up to 64 MiB. `piece` holds something
// else afterwards, so the caller must refill it before reading it again. The records are kept
// undecoded, with the record size needed to step through them.
bool readBuildings(Walk &walk, std::vector<unsigned char> &piece, bool dynamic, Contents *contents)
{
    if (!dynamic) {
        contents->buildings.swap(piece);
        contents->buildingRecordSize = fixedRecordSize;
        return true;
    }
    const unsigned char *records = nullptr;
    std::size_t recordSize = 0;
    std::size_t count = 0;
    if (!listRecords(walk, piece, buildingFieldsEnd, &records, &recordSize, &count))
        return false;
    // The records without the record size before them, in the piece's own memory.
    piece.erase(piece.begin(), piece.begin() + (records - piece.data()));
    contents->buildings.swap(piece);
    contents->buildingRecordSize = recordSize;
    return true;
}

// The text up to the first zero byte, or all `length` bytes when the field is full and has no
// zero.
std::string textOf(const unsigned char *bytes, std::size_t length)
{
    const void *end = std::memchr(bytes, 0, length);
    return std::string(reinterpret_cast<const char *>(bytes),
                       end ? std::size_t(static_cast<const unsigned char *>(end) - bytes) : length);
}

// The city's numbers from the city data, at the places of the version.
std::string readCityData(const std::vector<unsigned char> &data, std::int32_t version,
                         int resources, int foods, City *city)
{
    const bool early = version <= 0x8f;
    // The ratings lie behind tables that grow with the resources and foods. For version 0xb8 with
    // 22 resources and 6 foods they start at 10535 + 396 + 24 + 8 = 10963.
    const std::size_t ratings =
        early ? 34844
        : version == 0x90
            ? 10899
            : std::size_t(10535 + 18 * resources + 4 * foods + (version >= 0xb8 ? 8 : 0));
    // The ratings are the last fields read here, so this one test covers the tax rate, treasury
    // and population too.
    if (data.size() < ratings + 16)
        return "its " + sizeText(data.size()) + " bytes end before the ratings";
    static const char *const names[] = {"culture rating", "prosperity rating", "peace rating",
                                        "favour rating"};
    for (int i = 0; i < 4; ++i) {
        const std::int32_t rating = int32At(data.data() + ratings + 4 * std::size_t(i));
        // A value out of range ends the reading with some fields of `city` already set. The caller
        // then does not count this piece, and hasCity stays false.
        if (rating < 0 || rating > 100)
            return std::string("the ") + names[i] + " " + number(rating) + " is not 0 to 100";
        city->ratings[i] = rating;
    }
    city->taxRate = int32At(data.data() + (early ? 18076 : 0));
    city->treasury = int32At(data.data() + (early ? 18080 : 4));
    city->population = int32At(data.data() + (early ? 18104 : 24));
    return std::string();
}

// The number of requests in use in the requests piece.
std::string countRequests(const std::vector<unsigned char> &piece, int *requests)
{
    if (piece.size() < requestsHeaderBytes)
        return "a piece of " + sizeText(piece.size()) + " bytes";
    const std::uint32_t count = uint32At(piece.data() + 8);
    const std::uint32_t entrySize = uint32At(piece.data() + 12);
    // The product is taken in 64 bits, since in 32 it could wrap and pass: 0x10000000 entries of
    // 16 bytes would come out as 0. An entry must also hold the three fields, so that reading its
    // resource stays inside it.
    if (entrySize < requestEntryFields ||
        std::uint64_t(count) * entrySize > piece.size() - requestsHeaderBytes)
        return number(count) + " entries of " + number(entrySize) + " bytes do not fit in " +
               sizeText(piece.size()) + " bytes";
    int used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char *entry =
            piece.data() + requestsHeaderBytes + std::size_t(i) * entrySize;
        used += int16At(entry + requestResourceOffset) != 0;
    }
    *requests = used;
    return std::string();
}

// Hexadecimal without leading zeros: 190 gives "0xbe" and 0 gives "0x0". A negative version is
// shown by its bits, so -1 gives "0xffffffff".
std::string versionText(std::int32_t version)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t v = std::uint32_t(version); v; v >>= 4)
        hex.insert(hex.begin(), digits[v & 15]);
    return "0x" + (hex.empty() ? std::string("0") : hex);
}

} // namespace

// Counts by resource version, which is the row number. The sizes of the city data and the trade
// prices are worked out from them, so a wrong count would put every later piece at the wrong
// place. On false the outputs are left as they were.
bool resourceCounts(std::int32_t resourceVersion, int *resources, int *foods)
{
    static const int counts[6][2] = {{16, 7}, {16, 7}, {16, 5}, {17, 6}, {18, 6}, {22, 6}};
    if (resourceVersion < 0 || resourceVersion > 5)
        return false;
    *resources = counts[resourceVersion][0];
    *foods = counts[resourceVersion][1];
    return true;
}

// The first row whose last version is not below `version` gives the size, so the rows must stay in
// rising order. Version 0x95 passes 0x8c and 0x94 and stops at 0x96, which gives 1562 bytes;
// anything above 0xa9 has 1215.
std::int32_t scenarioBlockSize(std::int32_t version)
{
    static const struct
    {
        std::int32_t lastVersion;
        std::int32_t size;
    } sizes[] = {{0x8c, 1720}, {0x94, 1838}, {0x96, 1562}, {0x9a, 1566}, {0x9b, 2466},
                 {0x9e, 2716}, {0xa2, 1196}, {0xa3, 1200}, {0xa9, 1212}};
    for (const auto &row : sizes)
        if (version <= row.lastVersion)
            return row.size;
    return 1215;
}

// The pieces in file order, from the first grid to the requests. The walk finds each piece by the
// sizes of those before it, so a piece left out, out of order or of a wrong size makes all later
// ones wrong, even when it is one that nobody uses. `v` must be a version in the known range, and
// the counts must belong to the file's resource version.
std::vector<Piece> newerSavedGamePieces(std::int32_t v, int resources, int foods)
{
    // From 0x79 the lists state their own sizes, and the sizes given for them below count only for
    // older versions.
    const bool dynamicLists = v >= 0x79;
    const Storage list = dynamicLists ? Storage::DynamicChunk : Storage::Chunk;
    auto grid = [](const char *name, int cellBytes, Use use = Use::None) {
        return Piece{name, Storage::Chunk, cells * cellBytes, use, cellBytes};
    };
    std::vector<Piece> pieces;
    // Without a use even where it exists: it is stepped over, and versions above 0x83 do not have
    // it.
    if (v <= 0x83)
        pieces.push_back(grid("graphic grid", v <= 0x76 ? 2 : 4));
    pieces.push_back(grid("edge grid", 1, Use::Footprint));
    pieces.push_back(grid("building grid", v <= 0xa8 ? 2 : 4, Use::BuildingIds));
    pieces.push_back(grid("terrain grid", v <= 0x86 ? 2 : 4, Use::Terrain));
    pieces.push_back(grid("aqueduct grid", 1));
    pieces.push_back(grid("figure grid", 2));
    pieces.push_back(grid("bitfields grid", v <= 0xa9 ? 1 : 2));
    pieces.push_back(grid("sprite grid", 1));
    // Stored plain, so it has no length field before its cells, unlike the other grids.
    pieces.push_back({"random grid", Storage::Plain, cells, Use::Variant, 1});
    for (const char *name : {"desirability grid", "elevation grid", "building damage grid",
                             "aqueduct backup grid", "sprite backup grid"})
        pieces.push_back(grid(name, 1));
    pieces.push_back({"figures", list, 640000, Use::Figures, 0});
    pieces.push_back({"figure routes", list, 6000, Use::None, 0});
    pieces.push_back({"route paths", list, 1500000, Use::None, 0});
    pieces.push_back({"formations", list, 32000, Use::None, 0});
    pieces.push_back({"formation totals", Storage::Plain, 12, Use::None, 0});
    // Above 0x90 the size is 11837 for 16 resources and 7 foods, with 18 bytes for each further
    // resource and 4 for each food. Version 0xba with 22 resources and 6 foods has 11837 + 108 - 4
    // + 44 = 11985.
    const std::int32_t cityData =
        v <= 0x90 ? 36136 : 11837 + 18 * (resources - 16) + 4 * (foods - 7) + (v >= 0xba ? 44 : 0);
    pieces.push_back({"city data", Storage::Chunk, cityData, Use::CityData, 0});
    if (v <= 0x8f)
        pieces.push_back({"unknown", Storage::Plain, 2, Use::None, 0});
    pieces.push_back({"player name", Storage::Plain, 64, Use::PlayerName, 0});
    if (v <= 0x8f)
        pieces.push_back({"city faction", Storage::Plain, 4, Use::None, 0});
    pieces.push_back({"buildings", list, 1280000, Use::Buildings, 0});
    pieces.push_back({"view orientation", Storage::Plain, 4, Use::None, 0});
    pieces.push_back({"game time", Storage::Plain, 20, Use::GameTime, 0});
    pieces.push_back({"highest building id", Storage::Plain, 8, Use::None, 0});
    pieces.push_back({"random seed", Storage::Plain, 8, Use::None, 0});
    pieces.push_back({"camera", Storage::Plain, 8, Use::None, 0});
    // From 0x81 to 0x91 this piece states its own size, and later versions drop it; the industry
    // counts below go the same way.
    if (v <= 0x91)
        pieces.push_back({"culture building counts",
                          v <= 0x80 ? Storage::Plain : Storage::DynamicPlain, 132, Use::None, 0});
    pieces.push_back({"graph order", Storage::Plain, v <= 0x8f ? 8 : 4, Use::None, 0});
    pieces.push_back({"emperor change time", Storage::Plain, 8, Use::None, 0});
    pieces.push_back({"empire", Storage::Plain, 12, Use::None, 0});
    if (v > 0x9c)
        pieces.push_back({"empire map image", Storage::DynamicPlain, 0, Use::None, 0});
    pieces.push_back(
        {"empire cities", v <= 0x93 ? Storage::Chunk : Storage::DynamicChunk, 2706, Use::None, 0});
    if (v <= 0x91)
        pieces.push_back({"industry building counts",
                          v <= 0x80 ? Storage::Plain : Storage::DynamicPlain, 128, Use::None, 0});
    pieces.push_back({"trade prices", Storage::Plain, 8 * resources, Use::None, 0});
    pieces.push_back({"figure names", Storage::Plain, 84, Use::None, 0});
    pieces.push_back({"culture coverage", Storage::Plain, 60, Use::None, 0});
    pieces.push_back(
        {"scenario block", Storage::Plain, scenarioBlockSize(v), Use::ScenarioBlock, 0});
    if (v >= 0x95)
        pieces.push_back({"requests", Storage::DynamicPlain, 0, Use::Requests, 0});
    return pieces;
}

// Checks the versions first, since they decide the table of pieces, then walks that table once.
// Everything gathers in a local Contents that is moved out at the end, so a failed read leaves
// `contents` as it was and gives its reason in `why`. Damage in what only the facts need goes to
// factsError instead, and the read still succeeds. Without `facts` those pieces are not decoded.
bool readNewerSavedGame(const unsigned char *data, std::size_t size, bool facts, Contents *contents,
                        std::string *why, const std::function<bool()> &stop)
{
    Contents read;
    const auto failed = [&](const std::string &reason) {
        *why = reason;
        return false;
    };
    if (size < 8)
        return failed("file version: the file ends early");
    const std::int32_t v = int32At(data + 4);
    if (v < firstVersion || v > lastVersion)
        return failed("file version " + versionText(v) + " is not one of the newer saved games");
    read.fileVersion = v;
    Walk walk(data, size, v);
    walk.begin("file version");
    const unsigned char *header = nullptr;
    // Cannot fail, since the size was tested above; it moves the walk past the two numbers already
    // looked at.
    walk.take(8, &header);
    // The header grows with the version: up to 0x8e it has neither number, 0x8f and 0x90 have the
    // scenario version alone, and later files have the resource version and then the scenario
    // version.
    if (v > 0x90) {
        walk.begin("resource version");
        if (!walk.readInt32(&read.resourceVersion))
            return failed(walk.reason);
        read.resourceVersionStated = true;
    }
    int resources = 0;
    int foods = 0;
    if (!resourceCounts(read.resourceVersion, &resources, &foods))
        return failed("resource version " + number(read.resourceVersion) +
                      " is not one that is known (0 to 5)");
    // Up to 0x8e the file does not state its scenario version, so it follows from the file
    // version; for later ones the number read below replaces it.
    read.scenarioVersion = v <= 0x8c ? 1 : v == 0x8d ? 5 : 6;
    if (v > 0x8e) {
        walk.begin("scenario version");
        if (!walk.readInt32(&read.scenarioVersion))
            return failed(walk.reason);
    }
    const ScenarioBlockLayout *layout = scenarioBlockLayout(read.scenarioVersion);
    if (!layout)
        return failed("scenario version " + number(read.scenarioVersion) +
                      " is not one that is known (1 to " + number(newestScenarioVersion) + ")");
    // The block is stepped over by the file version's size, but its fields are found by the
    // scenario version's layout. If the two disagreed, the map size and climate would be read from
    // the wrong places.
    if (layout->size != scenarioBlockSize(v))
        return failed("scenario version " + number(read.scenarioVersion) + " has a block of " +
                      number(layout->size) + " bytes, but file version " + versionText(v) +
                      " one of " + number(scenarioBlockSize(v)));

    // One buffer for all pieces, refilled by each decode; what must last is copied or swapped out
    // of it.
    std::vector<unsigned char> bytes;
    int cityPieces = 0;
    const auto factsFailed = [&](const char *piece, const std::string &reason) {
        if (read.factsError.empty())
            read.factsError = std::string(piece) + ": " + reason;
    };
    for (const Piece &piece : newerSavedGamePieces(v, resources, foods)) {
        // Asked once before each piece, so a cancelled load still finishes the piece it is on.
        if (stop && stop())
            return failed(std::string(piece.name) + ": the load was cancelled");
        // Pieces whose contents only the facts need: when one of them cannot be decoded or holds a
        // bad value, the minimap still stands.
        const bool forFacts = piece.use == Use::CityData || piece.use == Use::PlayerName ||
                              piece.use == Use::GameTime || piece.use == Use::Requests;
        Span span;
        if (piece.use == Use::Requests) {
            // After the block: the minimap is whole without it.
            if (!facts)
                break;
            if (!walk.step(piece, &span)) {
                // The walk's reason already starts with the piece's name and ": ", and factsFailed
                // puts them on again, so they are cut off here: 8 + 2 characters for "requests".
                factsFailed(piece.name, walk.reason.substr(std::strlen(piece.name) + 2));
                break;
            }
        } else if (!walk.step(piece, &span)) {
            // Fatal for facts pieces too: without this piece's end, the pieces that the minimap
            // needs after it cannot be found.
            return failed(walk.reason);
        }
        if (piece.use == Use::None || (forFacts && !facts))
            continue;
        // A size of 0 is a valid answer, not damage: figures and buildings stay empty, and the
        // requests count is a known 0.
        if (span.absent) {
            if (piece.use == Use::Requests)
                read.requests = 0;
            continue; // an absent list has no records
        }
        if (!walk.decode(span, &bytes)) {
            if (!forFacts)
                return failed(walk.reason);
            factsFailed(piece.name, walk.reason.substr(std::strlen(piece.name) + 2));
            // The walk is already past this piece and goes on. The reason must be cleared, or the
            // next failure would keep this one's text.
            walk.reason.clear();
            continue;
        }
        std::string factsWhy;
        switch (piece.use) {
        case Use::None:
            break;
        case Use::Footprint:
            readCells(bytes, 1, &read.footprint, 0xff);
            break;
        case Use::BuildingIds:
            readCells(bytes, piece.cellBytes, &read.buildingIds, 0xffffffffu);
            break;
        case Use::Terrain:
            // Four-byte cells, from 0x87 on, are cut to their low 16 bits.
            readCells(bytes, piece.cellBytes, &read.terrain, 0xffff);
            break;
        case Use::Variant:
            readCells(bytes, 1, &read.variant, 0xff);
            break;
        case Use::Figures:
            if (!readFigures(walk, bytes, v >= 0x79, v, &read))
                return failed(walk.reason);
            break;
        case Use::Buildings:
            if (!readBuildings(walk, bytes, v >= 0x79, &read))
                return failed(walk.reason);
            break;
        case Use::CityData:
            factsWhy = readCityData(bytes, v, resources, foods, &read.city);
            break;
        case Use::PlayerName:
            // The name comes from the second 32 bytes of the 64-byte piece.
            read.city.playerName = textOf(bytes.data() + 32, 32);
            break;
        case Use::GameTime:
            read.city.day = int32At(bytes.data() + 4);
            read.city.month = int32At(bytes.data() + 8);
            read.city.year = int32At(bytes.data() + 12);
            if (read.city.month < 0 || read.city.month > 11)
                factsWhy = "the month " + number(read.city.month) + " is not 0 to 11";
            break;
        case Use::ScenarioBlock:
            read.mapSize = int32At(bytes.data() + layout->mapSize.offset);
            read.climate = bytes[std::size_t(layout->climate.offset)];
            // Copied, not swapped, and kept undecoded for whoever reads the scenario's facts from
            // it.
            if (facts)
                read.scenarioBlock = bytes;
            break;
        case Use::Requests: {
            int requests = 0;
            factsWhy = countRequests(bytes, &requests);
            if (factsWhy.empty())
                read.requests = requests;
            break;
        }
        }
        if (!factsWhy.empty())
            factsFailed(piece.name, factsWhy);
        else if (forFacts && piece.use != Use::Requests)
            ++cityPieces;
    }
    // The city's facts stand only when all three of their pieces were read.
    read.hasCity = cityPieces == 3;
    *contents = std::move(read);
    return true;
}

} // namespace NewerSavedGame
