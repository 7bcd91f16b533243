// The minimap job: one game file in, one minimap out. The reads run as one fixed
// sequence; a failure anywhere only makes the later reads no-ops, and `ok` is
// tested once, after the last of them.

#include "gamefile/gamefilereader.h"
#include "render/indexedimage.h"
#include "render/minimaprenderer.h"

#include <QIODevice>

#include <memory>

IndexedImage *GameFileReader::createMinimap(bool drawFigures)
{
    mapFacts = MapFacts();
    reason.clear();
    item = nullptr;
    skippedPastEnd = nullptr;
    if (!device || !device->isReadable()) {
        reason = QStringLiteral("the file cannot be opened");
        return nullptr;
    }
    ok = true;

    // Bytes 4 to 7 tell the kind, whatever the file is called: zero for a
    // scenario, anything else for a saved game.
    beginItem(kindMarkerItem);
    readInt32();
    mapFacts.savedGame = readInt32() != 0;

    // Every grid and the figure list are released when the job returns, on the
    // way out of a failure as after drawing. Any of them may be null.
    std::unique_ptr<ShortGrid> graphic, terrain;
    std::unique_ptr<ByteGrid> footprint, variant;
    std::unique_ptr<FigurePosition[]> figures;
    qint32 mapSize = 0;
    quint8 climate = 0;

    if (!mapFacts.savedGame) {
        // A scenario: every item at a fixed offset, nothing compressed.
        if (ok)
            device->reset();
        beginItem("graphic grid");
        graphic.reset(readRawShortGrid());
        beginItem("footprint grid");
        footprint.reset(readRawByteGrid());
        beginItem("terrain grid");
        terrain.reset(readRawShortGrid());
        beginItem("skipped bytes after the terrain grid");
        skip(26244);
        beginItem("variant grid");
        variant.reset(readRawByteGrid());
        beginItem("map size");
        seekTo(210356);
        mapSize = readInt32();
        beginItem("climate");
        seekTo(211672);
        climate = readByte();
    } else {
        // A saved game, item after item from offset 8 (see savedgame.cpp).
        beginItem("graphic grid");
        graphic.reset(readCompressedShortGrid());
        beginItem("footprint grid");
        footprint.reset(readCompressedByteGrid());
        beginItem("item 5 (skipped chunk)");
        skipCompressedChunk();
        beginItem("terrain grid");
        terrain.reset(readCompressedShortGrid());
        variant.reset(readSavedVariantGrid());
        figures.reset(readFigureList());
        readSavedMapInfo(mapSize, climate);
    }

    // The climate byte is passed on sign-extended: 128 to 255 become negative.
    const int signedClimate = qint8(climate);
    if (!ok || mapSize > gridSide) {
        if (ok)
            reason = QStringLiteral("map size %1 is larger than %2").arg(mapSize).arg(gridSide);
        return nullptr;
    }
    // A read that succeeded returned its grid, so all four are here.
    Q_ASSERT(graphic && footprint && terrain && variant);

    const int figureCount = figures && drawFigures ? figureCapacity : 0;
    IndexedImage *image = renderMinimap(mapSize, signedClimate, gridSide, *graphic, *footprint,
                                        *terrain, *variant, figures.get(), figureCount);
    mapFacts.mapSize = mapSize;
    mapFacts.climate = signedClimate;
    for (int i = 0; i < figureCount; ++i)
        if (figureColumn(figures[i].type) >= 0)
            ++mapFacts.figuresDrawn;
    return image;
}
