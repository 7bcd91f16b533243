// Bounded reads and the sticky failure flag: everything above it reads the file
// through these few operations.

#include "gamefile/bytereader.h"

#include "explode/bytesource.h"
#include "gamefile/littleendian.h"

#include <algorithm>
#include <cstring>

ByteReader::ByteReader(ByteSource *input, const std::string &whyNotOpened)
    : source(input), openFailure(whyNotOpened)
{
    // Without a source there is nothing to read. Where the caller says why,
    // opening is judged by the job (opened()); without a reason every
    // operation is a no-op at once, and the job reports the file as not
    // openable all the same.
    if (!source && openFailure.empty()) {
        ok = false;
        failedBy = ReadFailure::NotOpened;
    }
}

bool ByteReader::opened()
{
    if (source)
        return true;
    ok = false;
    failedBy = ReadFailure::NotOpened;
    reason = openFailure.empty() ? std::string("the file cannot be opened")
                                 : "the file cannot be opened: " + openFailure;
    return false;
}

std::int64_t ByteReader::position() const
{
    return source->position();
}

bool ByteReader::atEnd() const
{
    return source->position() >= source->size();
}

std::vector<unsigned char> ByteReader::readBytes(std::int64_t length)
{
    const std::int64_t wanted =
        std::clamp(length, std::int64_t(0), source->size() - source->position());
    std::vector<unsigned char> bytes(std::size_t(std::max(wanted, std::int64_t(0))));
    const std::int64_t got = source->read(bytes.data(), std::int64_t(bytes.size()));
    bytes.resize(std::size_t(got < 0 ? 0 : got));
    return bytes;
}

std::vector<unsigned char> ByteReader::peek(std::int64_t length)
{
    if (!ok)
        return {};
    const std::int64_t start = source->position();
    std::vector<unsigned char> bytes = readBytes(length);
    // Where a skip would have gone; a position beyond the end fails the next read.
    seekTo(start + length);
    return bytes;
}

std::int64_t ByteReader::readExactly(unsigned char *dest, std::int64_t count)
{
    if (!ok)
        return 0;
    const std::int64_t delivered = source->read(dest, count);
    if (delivered != count)
        failRead(delivered);
    return delivered < 0 ? 0 : delivered;
}

void ByteReader::beginItem(const char *name)
{
    item = {name, nullptr};
    checkInterruption();
}

void ByteReader::beginItem(const SavedGameItem &savedItem)
{
    item = {nullptr, &savedItem};
    checkInterruption();
}

std::string ByteReader::ItemLabel::text() const
{
    if (name)
        return name;
    if (!savedItem)
        return std::string();
    // The items the minimap reads by what it reads there, the others by their
    // number and what they hold.
    if (savedItem->use != MinimapUse::None)
        return savedItem->name;
    if (!savedItem->name)
        return "item " + std::to_string(savedItem->number);
    return "item " + std::to_string(savedItem->number) + " (" + savedItem->name + ")";
}

void ByteReader::fail(const std::string &why, ReadFailure kind)
{
    if (!ok)
        return;
    ok = false;
    failedBy = kind;
    // A skip that went past the end of the file does not fail by itself; the read
    // after it does. The item that the file ended in is the skipped one.
    const ItemLabel &where = skippedPastEnd.isSet() ? skippedPastEnd : item;
    failedItem = where.savedItem ? where.savedItem->number : 0;
    reason = where.isSet() ? where.text() + ": " + why : why;
}

std::string ByteReader::takeBackFailure()
{
    const std::string why = reason;
    reason.clear();
    failedBy = ReadFailure::None;
    failedItem = 0;
    ok = true;
    return why;
}

bool ByteReader::checkInterruption()
{
    if (!ok || !stopAsked || !stopAsked())
        return ok;
    fail("the load was cancelled", ReadFailure::Cancelled);
    return false;
}

void ByteReader::failRead(std::int64_t delivered)
{
    if (delivered < 0 && !source->errorString().empty()) {
        fail(source->errorString(), ReadFailure::Device);
        return;
    }
    if (kindMarkerItem)
        fail("the file is shorter than 8 bytes");
    else
        fail("the file ends early");
}

void ByteReader::seekTo(std::int64_t position)
{
    if (!ok)
        return;
    // The outcome is not examined: a position outside the file shows up as a
    // failed read afterwards. A position beyond the end goes to the end
    // instead, where the next read fails all the same; one before the start
    // leaves the position where it is.
    const bool beyondEnd = position > source->size();
    source->seek(beyondEnd ? source->size() : position);
    // The first skip that left the file names the item the file ends in; later
    // skips beyond the end keep it.
    if (!beyondEnd)
        skippedPastEnd = ItemLabel();
    else if (!skippedPastEnd.isSet())
        skippedPastEnd = item;
}

std::int32_t ByteReader::readInt32()
{
    if (!ok)
        return 0;
    unsigned char bytes[4];
    const std::int64_t delivered = source->read(bytes, 4);
    if (delivered != 4) {
        failRead(delivered);
        return 0;
    }
    return fromLittleEndian<std::int32_t>(bytes);
}

std::uint16_t ByteReader::readUInt16()
{
    if (!ok)
        return 0;
    unsigned char bytes[2];
    const std::int64_t delivered = source->read(bytes, 2);
    if (delivered != 2) {
        failRead(delivered);
        return 0;
    }
    return fromLittleEndian<std::uint16_t>(bytes);
}

std::uint8_t ByteReader::readByte()
{
    if (!ok)
        return 0;
    unsigned char byte = 0;
    const std::int64_t delivered = source->read(&byte, 1);
    if (delivered != 1) {
        failRead(delivered);
        return 0;
    }
    return byte;
}

void ByteReader::skip(int n)
{
    if (!ok)
        return;
    seekTo(source->position() + std::int64_t(n));
}

// The rows are read whole; the cells come out as if read one by one.
template <typename Cell> void ByteReader::readCellsPlainly(Grid<Cell> &grid)
{
    const std::int64_t rowBytes = std::int64_t(grid.width) * std::int64_t(sizeof(Cell));
    for (int y = 0; y < grid.height; ++y) {
        auto *row = reinterpret_cast<unsigned char *>(grid.rows[y]);
        std::int64_t delivered = 0;
        if (ok) {
            delivered = source->read(row, rowBytes);
            if (delivered != rowBytes)
                failRead(delivered);
            // Only whole cells count: the cell that the file ends in becomes 0.
            delivered = delivered < 0 ? 0 : delivered - delivered % std::int64_t(sizeof(Cell));
        }
        std::memset(row + delivered, 0, std::size_t(rowBytes - delivered));
    }
    // The cells hold the file's little-endian bytes; on a big-endian host this
    // turns them into numbers, on a little-endian one it does nothing.
    fromLittleEndianInPlace(grid.data(), std::size_t(grid.width) * std::size_t(grid.height));
}

template void ByteReader::readCellsPlainly<std::uint8_t>(Grid<std::uint8_t> &grid);
template void ByteReader::readCellsPlainly<std::uint16_t>(Grid<std::uint16_t> &grid);
template void ByteReader::readCellsPlainly<std::uint32_t>(Grid<std::uint32_t> &grid);
