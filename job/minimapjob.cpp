// The minimap job: one game file in, one minimap out. The reads run as one fixed
// sequence; a failure anywhere only makes the later reads no-ops, and `ok` is
// tested once, after the last of them.

#include "job/minimapjob.h"

#include "gamefile/gamefilereader.h"
#include "render/minimaprenderer.h"

MinimapResult createMinimap(GameFileReader &reader, const JobOptions &options)
{
    MinimapResult result;
    if (!reader.opened()) {
        result.failureReason = reader.failureReason();
        return result;
    }
    MapLayout layout;
    layout.savedGame = reader.readKind();
    result.map.savedGame = layout.savedGame;
    reader.readLayout(layout, options.readFacts ? &result.facts : nullptr, options.textEncoding);

    if (!reader.ok || layout.mapSize > reader.gridSide) {
        result.failureReason = !reader.ok ? reader.failureReason()
                                          : QStringLiteral("map size %1 is larger than %2")
                                                .arg(QString::number(layout.mapSize),
                                                     QString::number(reader.gridSide));
        return result; // the layout releases whatever grids it holds
    }
    // A read that succeeded returned its grid, so all four are here.
    Q_ASSERT(layout.graphic && layout.footprint && layout.terrain && layout.variant);

    // The climate byte is passed on sign-extended: 128 to 255 become negative.
    const int climate = qint8(layout.climate);
    const int figureCount = layout.figures && options.drawFigures ? reader.figureCapacity : 0;
    result.image.reset(renderMinimap(layout.mapSize, climate, reader.gridSide, *layout.graphic,
                                     *layout.footprint, *layout.terrain, *layout.variant,
                                     layout.figures.get(), figureCount, &result.map.figuresDrawn));
    result.map.mapSize = layout.mapSize;
    result.map.climate = climate;
    return result;
}
