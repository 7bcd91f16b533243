// A scenario in the open engines' newer format (.mapx): "VERSION\0", the i32
// scenario version, then every fixed piece plainly, one after another. Up to
// the scenario block it is the game's own scenario shifted by its header, with
// the terrain in 32 bits from version 26 and the bitfields in 16 from version
// 20. The stored graphic grid holds the newer engine's own image ids, so it is
// stepped over: the minimap works the graphic case out from the terrain.

#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/littleendian.h"

#include "inflate/inflater.h"
#include "map/grid.h"

#include <cassert>
#include <string>

namespace {

constexpr int byteGridBytes = gameGridSide * gameGridSide;
// The largest piece taken into memory; a size field above it is damage.
constexpr std::int32_t largestPiece = 64 * 1024 * 1024;
// The requests piece: a header of its own size, the scenario version, the
// entry count and the entry size; each entry starts with i16 year, i16
// resource, u16 amount, and one with resource 0 is unused.
constexpr int requestsHeaderBytes = 16;
constexpr int requestEntryFields = 6;
constexpr int requestResourceOffset = 2;

} // namespace

bool GameFileReader::readFactsInt32(std::int32_t *value)
{
    unsigned char bytes[4];
    if (source->read(bytes, 4) != 4)
        return false;
    *value = fromLittleEndian<std::int32_t>(bytes);
    return true;
}

void GameFileReader::readNewerScenario(Walk &walk)
{
    MapLayout &layout = walk.layout;
    const std::int32_t version = layout.scenarioVersion;
    const ScenarioBlockLayout *block = scenarioBlockLayout(version);
    assert(block); // the job reads only versions with a layout
    beginItem("scenario version");
    seekTo(newerScenarioVersionOffset);
    readInt32();
    if (version > 7) {
        beginItem("resource version");
        layout.resourceVersion = readInt32();
    }
    beginItem("graphic grid");
    skip(2 * byteGridBytes);
    beginItem("footprint grid");
    layout.footprint.reset(readRawByteGrid());
    beginItem("terrain grid");
    layout.terrain.reset(version >= 26 ? readRawWideGrid() : readRawShortGrid());
    beginItem("bitfields grid");
    skip(version >= 20 ? 2 * byteGridBytes : byteGridBytes);
    beginItem("variant grid");
    layout.variant.reset(readRawByteGrid());
    beginItem("elevation grid");
    skip(byteGridBytes);
    beginItem("random seed and camera");
    skip(16);
    if (!ok)
        return;
    readScenarioFields(position(), *block, walk);
}

std::string GameFileReader::readRequestsPiece(int *requests)
{
    // A dynamic piece: its decoded size S, 0 when it is absent; then a chunk of
    // S bytes, zlib-compressed or, with the plain marker, as they are.
    // The facts alone need the piece: its damage leaves `ok` standing.
    std::int32_t size = 0;
    if (!readFactsInt32(&size))
        return "the file ends early";
    if (size == 0) {
        *requests = 0;
        return std::string();
    }
    if (size < requestsHeaderBytes || size > largestPiece)
        return "a piece of " + std::to_string(size) + " bytes";
    std::int32_t length = 0;
    if (!readFactsInt32(&length))
        return "the file ends early";
    std::vector<unsigned char> contents;
    if (length == plainChunkLength) {
        contents = readBytes(size);
        if (contents.size() != std::size_t(size))
            return "the file ends early";
    } else {
        if (length <= 0 || length > largestPiece)
            return "a compressed length of " + std::to_string(length) + " bytes";
        const std::vector<unsigned char> stream = readBytes(length);
        if (stream.size() != std::size_t(length))
            return "the file ends early";
        contents.assign(std::size_t(size), 0);
        std::string why;
        if (!inflateZlib(stream.data(), stream.size(), contents.data(), contents.size(), &why))
            return why;
    }
    const std::uint32_t count = fromLittleEndian<std::uint32_t>(contents.data() + 8);
    const std::uint32_t entrySize = fromLittleEndian<std::uint32_t>(contents.data() + 12);
    if (entrySize < std::uint32_t(requestEntryFields) ||
        std::uint64_t(count) * entrySize > std::uint64_t(size - requestsHeaderBytes))
        return std::to_string(count) + " entries of " + std::to_string(entrySize) +
               " bytes do not fit in " + std::to_string(size) + " bytes";
    int used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char *entry =
            contents.data() + requestsHeaderBytes + std::uint64_t(i) * entrySize;
        used += fromLittleEndian<std::int16_t>(entry + requestResourceOffset) != 0;
    }
    *requests = used;
    return std::string();
}
