// The walk over a saved game's items, driven by the table in savedgamelayout.cpp.
// The minimap takes the four grids, the figure list, the map size and the
// climate; every other item is stepped over. Skipped chunks are never decoded,
// so damage inside them goes unnoticed as long as their length fields are right.

#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"

#include <QtEndian>

#include <algorithm>
#include <memory>

void GameFileReader::readSavedItems(int first, int last, MapLayout &layout)
{
    // One item per turn; between two items is where a walk may stop.
    for (int number = first; number <= last && ok; ++number) {
        const SavedGameItem &savedItem = savedGameItem(number);
        beginItem(savedItem);
        if (savedItem.use != MinimapUse::None)
            readUsedItem(savedItem.use, savedItem.storage, source->position(), layout);
        else if (layout.readBuildings && savedItem.graphicClass != GraphicClassUse::None)
            readGraphicClassItem(savedItem, layout);
        else if (facts && savedItem.facts != FactsUse::None)
            readFactsItem(savedItem);
        else
            skipItem(savedItem);
        // The minimap's last byte is the climate, inside the scenario block, so
        // a file may end there; the facts' last item is the scenario name.
        if (!facts && savedItem.use == MinimapUse::ScenarioBlock)
            return;
        if (facts && savedItem.facts == FactsUse::ScenarioName)
            break;
    }
    // Past the climate byte only the facts are read: a failure there leaves the
    // minimap standing.
    if (facts && minimapRead && !ok) {
        factsFailed(reason);
        reason.clear();
        failedBy = ReadFailure::None;
        failedItem = 0;
        ok = true;
    }
}

void GameFileReader::skipItem(const SavedGameItem &savedItem)
{
    if (savedItem.storage == ItemStorage::Plain) {
        skip(savedItem.size);
        return;
    }
    // A chunk; L is used as stored, so a negative L moves backwards. A failed
    // read of L leaves it 0 and the position where it is.
    const qint32 length = readInt32();
    if (length == plainChunkLength || (savedItem.nonPositiveLengthIsPlain && length <= 0))
        skip(savedItem.size);
    else
        skip(length);
}

void GameFileReader::readGraphicClassItem(const SavedGameItem &savedItem, MapLayout &layout)
{
    switch (savedItem.graphicClass) {
    case GraphicClassUse::None:
        skipItem(savedItem);
        break;
    case GraphicClassUse::BuildingGrid:
        layout.buildingIds.reset(savedItem.storage == ItemStorage::Chunk ? readCompressedShortGrid()
                                                                         : readRawShortGrid());
        break;
    case GraphicClassUse::BuildingList:
        layout.buildings = readChunkBytes(savedItem.size);
        layout.buildingRecordSize = buildingRecordSize;
        break;
    }
}

void GameFileReader::readFactsItem(const SavedGameItem &savedItem)
{
    const QString name = QLatin1String(savedItem.name);
    QByteArray bytes;
    if (savedItem.storage == ItemStorage::Chunk) {
        // The city data. The walk goes on after the chunk as a skip of it would,
        // whatever its stream holds, so that damage in it touches the facts alone.
        const qint32 length = readInt32();
        if (!ok)
            return;
        if (length == plainChunkLength) {
            bytes = peek(savedItem.size);
        } else {
            const qint64 start = source->position();
            bytes = QByteArray(savedItem.size, '\0');
            Exploder decoder(source, length, false);
            decoder.read(reinterpret_cast<unsigned char *>(bytes.data()), savedItem.size);
            finishStream(decoder);
            seekTo(start + length);
            if (decoder.hasError()) {
                factsFailed(name + QStringLiteral(": ") +
                            QString::fromStdString(decoder.errorString()));
                return;
            }
        }
    } else {
        bytes = peek(savedItem.size);
    }
    if (bytes.size() < savedItem.size) {
        factsFailed(name + QStringLiteral(": the file ends early"));
        return;
    }
    QString why;
    switch (savedItem.facts) {
    case FactsUse::None:
        return;
    case FactsUse::CityData:
        why = readCityData(bytes, &city);
        break;
    case FactsUse::PlayerName:
        city.playerName = fieldText(bytes, PlayerName::name, textEncoding);
        break;
    case FactsUse::GameTime:
        why = readGameTime(bytes, &city);
        break;
    case FactsUse::ScenarioName:
        city.scenarioName = fieldText(bytes, ScenarioName::name, textEncoding);
        break;
    }
    if (!why.isEmpty())
        factsFailed(name + QStringLiteral(": ") + why);
    else
        ++cityItemsRead;
}

ByteGrid *GameFileReader::readSavedVariantGrid()
{
    MapLayout layout;
    readSavedItems(7, 11, layout);
    return layout.variant.release();
}

FigurePosition *GameFileReader::readFigureList()
{
    MapLayout layout;
    readSavedItems(12, 17, layout);
    return layout.figures.release();
}

void GameFileReader::readSavedMapInfo(qint32 &mapSize, quint8 &climate)
{
    if (!ok)
        return;
    MapLayout layout;
    readSavedItems(18, 41, layout);
    mapSize = layout.mapSize;
    climate = layout.climate;
}

// The figure list chunk: 1000 records of 128 bytes, of which the minimap takes
// the type at 10 (16 bits), the tile column at 20 and the tile row at 21.
FigurePosition *GameFileReader::readFigureRecords()
{
    if (!ok)
        return nullptr;
    auto *figures = new FigurePosition[figureCapacity];
    // Unlike the grids, no end-of-file test comes first: a failed read of L leaves
    // it 0 and the decoder fails at once.
    const qint32 length = readInt32();
    // A chunk stored plainly holds the records as they are; a file that ends
    // inside them fails like any plain item.
    const bool plain = length == plainChunkLength;
    std::unique_ptr<Exploder> decoder;
    if (!plain)
        decoder = std::make_unique<Exploder>(source, length, false);
    const auto take = [&](unsigned char *bytes, int count) {
        if (!plain)
            return decoder->read(bytes, count);
        if (!ok)
            return 0;
        const qint64 delivered = source->read(bytes, count);
        if (delivered != count)
            failRead(delivered);
        return delivered < 0 ? 0 : int(delivered);
    };
    const auto failed = [&] { return plain ? !ok : decoder->hasError(); };
    // Records are taken a batch at a time, since each request has a cost of its
    // own; bytes that the stream no longer produces count as 0, so after an early
    // end the entries are of type 0 at (0, 0).
    constexpr int recordSize = 128;
    constexpr int recordsPerBatch = 32;
    unsigned char batch[recordSize * recordsPerBatch];
    for (int first = 0; first < figureCapacity && !failed(); first += recordsPerBatch) {
        const int records = qMin(recordsPerBatch, figureCapacity - first);
        const int delivered = take(batch, records * recordSize);
        std::fill(batch + delivered, batch + records * recordSize, 0);
        for (int r = 0; r < records; ++r) {
            const unsigned char *record = batch + r * recordSize;
            FigurePosition &figure = figures[first + r];
            figure.type = qFromLittleEndian<quint16>(record + 10);
            figure.x = record[20];
            figure.y = record[21];
        }
    }
    if (decoder)
        finishStream(*decoder);
    if (!ok || failed()) {
        delete[] figures;
        if (decoder)
            fail(QString::fromStdString(decoder->errorString()));
        return nullptr;
    }
    return figures;
}
