#include "gamefile/gamefilereader.h"

#include "explode/bytesource.h"
#include "explode/exploder.h"

#include <QThread>
#include <QtEndian>

#include <cstring>
#include <memory>

GameFileReader::GameFileReader(ByteSource *input, const QString &whyNotOpened)
    : source(input), openFailure(whyNotOpened)
{
    // Without a source there is nothing to read. Where the caller says why,
    // opening is judged by the job (opened()); without a reason every
    // operation is a no-op at once, and the job reports the file as not
    // openable all the same.
    if (!source && openFailure.isEmpty()) {
        ok = false;
        failedBy = ReadFailure::NotOpened;
    }
}

bool GameFileReader::opened()
{
    if (source)
        return true;
    ok = false;
    failedBy = ReadFailure::NotOpened;
    reason = openFailure.isEmpty() ? QStringLiteral("the file cannot be opened")
                                   : QStringLiteral("the file cannot be opened: ") + openFailure;
    return false;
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

QByteArray GameFileReader::head(qint64 length)
{
    if (!source)
        return QByteArray();
    const qint64 position = source->position();
    if (!source->seek(0))
        return QByteArray();
    const QByteArray bytes = readBytes(length);
    source->seek(position);
    return bytes;
}

qint64 GameFileReader::fileSize() const
{
    return source ? source->size() : 0;
}

QByteArray GameFileReader::readBytes(qint64 length)
{
    const qint64 wanted = qBound(qint64(0), length, qint64(source->size() - source->position()));
    QByteArray bytes(qsizetype(wanted), Qt::Uninitialized);
    const qint64 got = source->read(reinterpret_cast<unsigned char *>(bytes.data()), wanted);
    bytes.truncate(qsizetype(got < 0 ? 0 : got));
    return bytes;
}

void GameFileReader::readLayout(MapLayout &layout, FileFacts *fileFacts, const QByteArray &encoding)
{
    facts = fileFacts;
    textEncoding = encoding;
    city = CityFacts();
    cityItemsRead = 0;
    minimapRead = false;
    if (layout.newerScenario) {
        readNewerScenario(layout);
        facts = nullptr;
        return;
    }
    if (layout.savedGame) {
        // Item after item from offset 8, where the kind marker ended.
        readSavedItems(3, savedGameItemCount, layout);
        // The city's facts come from four items; all must have been read.
        if (facts && ok && cityItemsRead == 4) {
            facts->city = city;
            facts->hasCity = true;
        }
        facts = nullptr;
        return;
    }
    for (const ScenarioFileItem &scenarioItem : scenarioFileLayout) {
        if (!ok)
            return;
        beginItem(scenarioItem.name);
        // The items lie one after another up to the variant grid; only a jump
        // moves the position, so a file read in order is never seeked needlessly.
        // The block's fields are reached by seeks of their own.
        if (scenarioItem.use != MinimapUse::ScenarioBlock &&
            source->position() != scenarioItem.offset)
            seekTo(scenarioItem.offset);
        if (scenarioItem.use == MinimapUse::None)
            skip(scenarioItem.size);
        else
            readUsedItem(scenarioItem.use, ItemStorage::Plain, scenarioItem.offset, layout);
    }
    facts = nullptr;
}

void GameFileReader::readUsedItem(MinimapUse use, ItemStorage storage, qint64 start,
                                  MapLayout &layout)
{
    switch (use) {
    case MinimapUse::None:
        break;
    case MinimapUse::GraphicGrid:
        layout.graphic.reset(readGrid<quint16>(storage));
        break;
    case MinimapUse::FootprintGrid:
        layout.footprint.reset(readGrid<quint8>(storage));
        break;
    case MinimapUse::TerrainGrid:
        layout.terrain.reset(readGrid<quint16>(storage));
        break;
    case MinimapUse::VariantGrid:
        layout.variant.reset(readGrid<quint8>(storage));
        break;
    case MinimapUse::FigureList:
        layout.figures.reset(readFigureRecords());
        break;
    case MinimapUse::ScenarioBlock:
        readScenarioFields(start, *scenarioBlockLayout(layout.scenarioVersion), layout);
        break;
    }
}

void GameFileReader::readScenarioFields(qint64 start, const ScenarioBlockLayout &blockLayout,
                                        MapLayout &layout)
{
    beginItem(blockLayout.mapSize.name);
    seekTo(start + blockLayout.mapSize.offset);
    const qint32 mapSize = readInt32();
    beginItem(blockLayout.climate.name);
    seekTo(start + blockLayout.climate.offset);
    const quint8 climate = readByte();
    if (!ok)
        return;
    layout.mapSize = mapSize;
    layout.climate = climate;
    minimapRead = true;
    if (!facts)
        return;
    // The whole block for the facts. A file may end after the climate byte and
    // still draw; its facts then cannot be read.
    beginItem("scenario block");
    seekTo(start);
    const QByteArray block = peek(blockLayout.size);
    if (block.size() < blockLayout.size) {
        factsFailed(QStringLiteral("scenario block: the file ends early"));
        return;
    }
    ScenarioFacts scenario;
    QString why = readScenarioFacts(block, blockLayout, textEncoding, &scenario);
    if (!why.isEmpty()) {
        factsFailed(QStringLiteral("scenario block: ") + why);
        return;
    }
    // The newer layouts keep the requests in a piece after the block.
    if (blockLayout.requestResources.count == 0) {
        int requests = 0;
        beginItem("requests");
        why = readRequestsPiece(&requests);
        if (!why.isEmpty()) {
            factsFailed(QStringLiteral("requests: ") + why);
            return;
        }
        scenario.requests = requests;
    }
    facts->scenario = scenario;
    facts->hasScenario = true;
}

QByteArray GameFileReader::peek(qint64 length)
{
    if (!ok)
        return QByteArray();
    const qint64 start = source->position();
    QByteArray bytes = readBytes(length);
    // Where a skip would have gone; a position beyond the end fails the next read.
    seekTo(start + length);
    return bytes;
}

void GameFileReader::factsFailed(const QString &why)
{
    if (facts && facts->error.isEmpty())
        facts->error = why;
}

void GameFileReader::beginItem(const char *name)
{
    item = {name, nullptr};
    checkInterruption();
}

void GameFileReader::beginItem(const SavedGameItem &savedItem)
{
    item = {nullptr, &savedItem};
    checkInterruption();
}

QString GameFileReader::ItemLabel::text() const
{
    if (name)
        return QLatin1String(name);
    if (!savedItem)
        return QString();
    // The items the minimap reads by what it reads there, the others by their
    // number and what they hold.
    if (savedItem->use != MinimapUse::None)
        return QLatin1String(savedItem->name);
    if (!savedItem->name)
        return QStringLiteral("item %1").arg(savedItem->number);
    return QStringLiteral("item %1 (%2)")
        .arg(QString::number(savedItem->number), QLatin1String(savedItem->name));
}

void GameFileReader::fail(const QString &why, ReadFailure kind)
{
    if (!ok)
        return;
    ok = false;
    failedBy = kind;
    // A skip that went past the end of the file does not fail by itself; the read
    // after it does. The item that the file ended in is the skipped one.
    const ItemLabel &where = skippedPastEnd.isSet() ? skippedPastEnd : item;
    failedItem = where.savedItem ? where.savedItem->number : 0;
    reason = where.isSet() ? QStringLiteral("%1: %2").arg(where.text(), why) : why;
}

bool GameFileReader::checkInterruption()
{
    if (!ok || !interruptible || !interruptible->isInterruptionRequested())
        return ok;
    fail(QStringLiteral("the load was cancelled"), ReadFailure::Cancelled);
    return false;
}

void GameFileReader::finishStream(Exploder &decoder)
{
    constexpr int block = 1 << 20;
    while (!decoder.atEnd() && !decoder.hasError() && checkInterruption())
        decoder.skip(block);
}

void GameFileReader::failRead(qint64 delivered)
{
    if (delivered < 0 && !source->errorString().empty()) {
        fail(QString::fromStdString(source->errorString()), ReadFailure::Device);
        return;
    }
    if (kindMarkerItem)
        fail(QStringLiteral("the file is shorter than 8 bytes"));
    else
        fail(QStringLiteral("the file ends early"));
}

void GameFileReader::seekTo(qint64 position)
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

qint32 GameFileReader::readInt32()
{
    if (!ok)
        return 0;
    unsigned char bytes[4];
    const qint64 delivered = source->read(bytes, 4);
    if (delivered != 4) {
        failRead(delivered);
        return 0;
    }
    return qFromLittleEndian<qint32>(bytes);
}

quint16 GameFileReader::readUInt16()
{
    if (!ok)
        return 0;
    unsigned char bytes[2];
    const qint64 delivered = source->read(bytes, 2);
    if (delivered != 2) {
        failRead(delivered);
        return 0;
    }
    return qFromLittleEndian<quint16>(bytes);
}

quint8 GameFileReader::readByte()
{
    if (!ok)
        return 0;
    unsigned char byte = 0;
    const qint64 delivered = source->read(&byte, 1);
    if (delivered != 1) {
        failRead(delivered);
        return 0;
    }
    return byte;
}

void GameFileReader::skip(int n)
{
    if (!ok)
        return;
    seekTo(source->position() + qint64(n));
}

// Both raw grids: gridSide x gridSide cells, row by row, each row from x = 0 up.
// The rows are read whole; the cells come out as if read one by one: when the
// file ends inside the grid, `ok` is cleared, the cell it ends in and every later
// cell are 0, and the grid is still returned (the job discards it).
template <typename Cell> Grid<Cell> *GameFileReader::readRawGrid()
{
    if (!ok)
        return nullptr;
    if (atEnd()) {
        failRead(0);
        return nullptr;
    }
    auto *grid = new Grid<Cell>(gridSide, gridSide);
    readCellsPlainly(*grid);
    return grid;
}

template <typename Cell> void GameFileReader::readCellsPlainly(Grid<Cell> &grid)
{
    const qint64 rowBytes = qint64(gridSide) * qint64(sizeof(Cell));
    for (int y = 0; y < gridSide; ++y) {
        auto *row = reinterpret_cast<unsigned char *>(grid.rows[y]);
        qint64 delivered = 0;
        if (ok) {
            delivered = source->read(row, rowBytes);
            if (delivered != rowBytes)
                failRead(delivered);
            // Only whole cells count: the cell that the file ends in becomes 0.
            delivered = delivered < 0 ? 0 : delivered - delivered % qint64(sizeof(Cell));
        }
        std::memset(row + delivered, 0, std::size_t(rowBytes - delivered));
    }
    // The cells hold the file's little-endian bytes; on a big-endian host this
    // turns them into numbers, on a little-endian one it does nothing.
    qFromLittleEndian<Cell>(grid.data(), qsizetype(gridSide) * gridSide, grid.data());
}

ShortGrid *GameFileReader::readRawShortGrid()
{
    return readRawGrid<quint16>();
}

ByteGrid *GameFileReader::readRawByteGrid()
{
    return readRawGrid<quint8>();
}

template <typename Cell> Grid<Cell> *GameFileReader::readGrid(ItemStorage storage)
{
    if (storage == ItemStorage::Plain)
        return readRawGrid<Cell>();
    if constexpr (sizeof(Cell) == 2)
        return readCompressedShortGrid();
    else
        return readCompressedByteGrid();
}

ShortGrid *GameFileReader::readRawWideGrid()
{
    std::unique_ptr<Grid<quint32>> wide(readRawGrid<quint32>());
    if (!wide)
        return nullptr;
    auto *grid = new ShortGrid(gridSide, gridSide);
    for (int y = 0; y < gridSide; ++y)
        for (int x = 0; x < gridSide; ++x)
            grid->rows[y][x] = quint16(wide->rows[y][x] & 0xFFFF);
    return grid;
}

// The compressed grids read chunks stored plainly with the same code.
template void GameFileReader::readCellsPlainly<quint8>(Grid<quint8> &grid);
template void GameFileReader::readCellsPlainly<quint16>(Grid<quint16> &grid);

bool GameFileReader::atEnd() const
{
    return source->position() >= source->size();
}
