// The walk over a saved game's items, driven by the table in savedgamelayout.cpp.
// The minimap takes the four grids, the figure list, the map size and the
// climate; every other item is stepped over. Skipped chunks are never decoded,
// so damage inside them goes unnoticed as long as their length fields are right.

#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

void GameFileReader::readSavedItems(int first, int last, MapLayout &layout)
{
    // One item per turn; between two items is where a walk may stop.
    for (int number = first; number <= last && ok; ++number) {
        const SavedGameItem &savedItem = savedGameItem(number);
        beginItem(savedItem);
        if (savedItem.use != MinimapUse::None) {
            readUsedItem(savedItem.use, savedItem.storage, device->pos(), layout);
            // The minimap's last byte is the climate, inside the scenario block:
            // nothing after it is read, so a file may end there.
            if (savedItem.use == MinimapUse::ScenarioBlock)
                return;
        } else if (savedItem.storage == ItemStorage::Plain) {
            skip(savedItem.size);
        } else if (savedItem.nonPositiveLengthIsPlain) {
            const qint32 length = readInt32();
            skip(length > 0 ? length : savedItem.size);
        } else {
            skipCompressedChunk();
        }
    }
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
    Exploder decoder(device, length, false);
    // Records are taken from the decoder a batch at a time, since each request has
    // a cost of its own; bytes that the stream no longer produces count as 0, so
    // after an early end the entries are of type 0 at (0, 0).
    constexpr int recordSize = 128;
    constexpr int recordsPerBatch = 32;
    unsigned char batch[recordSize * recordsPerBatch];
    for (int first = 0; first < figureCapacity && !decoder.hasError(); first += recordsPerBatch) {
        const int records = qMin(recordsPerBatch, figureCapacity - first);
        const int delivered = decoder.read(batch, records * recordSize);
        std::fill(batch + delivered, batch + records * recordSize, 0);
        for (int r = 0; r < records; ++r) {
            const unsigned char *record = batch + r * recordSize;
            FigurePosition &figure = figures[first + r];
            figure.type = qFromLittleEndian<quint16>(record + 10);
            figure.x = record[20];
            figure.y = record[21];
        }
    }
    decoder.skipToEnd();
    if (decoder.hasError()) {
        delete[] figures;
        fail(decoder.errorString());
        return nullptr;
    }
    return figures;
}
