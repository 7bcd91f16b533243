/*
 * Feeds a byte array through a memory source and the game file reader into the job, and builds the
 * picture to hold the result against by handing a test map's grids straight to the renderer. The
 * two paths meet only in the renderer, so a difference between them points at how the file was
 * read. The comparisons end in the QImage form of imageDifference, which returns words instead of
 * a bool: a QCOMPARE with an empty QString then prints what differs.
 */
#ifndef ORVINDEL_TESTS_JOB_JOBSUPPORT_H
#define ORVINDEL_TESTS_JOB_JOBSUPPORT_H

// Running the minimap job on bytes, and telling two images apart.

#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "render/minimaprenderer.h"

#include <QImage>
#include <QString>

#include <memory>

inline MinimapResult runJob(const QByteArray &data, const JobOptions &options = JobOptions())
{
    // The reader keeps working on this source through a pointer, so the source is declared first
    // and is destroyed after the reader.
    MemoryByteSource source(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    GameFileReader reader(&source);
    return createMinimap(reader, options);
}

// The first difference between two indexed images (size, colour table in
// order, the index of every pixel), or an empty text when they are equal.
inline QString imageDifference(const QImage &actual, const QImage &expected)
{
    // A null QImage has no indexed format, so two empty images must be accepted before the format
    // check below would turn them down.
    if (actual.isNull() && expected.isNull())
        return QString(); // both without pixels
    // The sizes have to agree before the pixel loop, which takes its bounds from actual and uses
    // them on expected too.
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    if (actual.format() != QImage::Format_Indexed8 || expected.format() != QImage::Format_Indexed8)
        return QStringLiteral("format %1, expected %2 (both should be indexed)")
            .arg(actual.format())
            .arg(expected.format());
    const QVector<QRgb> ours = actual.colorTable();
    const QVector<QRgb> theirs = expected.colorTable();
    // Running to the longer table makes a surplus entry show up: with 8 entries against 9, entry 8
    // reads "none" on one side.
    for (int i = 0; i < qMax(ours.size(), theirs.size()); ++i) {
        const QString a = i < ours.size() ? QString::number(ours[i], 16) : QStringLiteral("none");
        const QString b =
            i < theirs.size() ? QString::number(theirs[i], 16) : QStringLiteral("none");
        if (a != b)
            return QStringLiteral("colour table entry %1 is %2, expected %3 (sizes %4 and %5)")
                .arg(i)
                .arg(a, b)
                .arg(ours.size())
                .arg(theirs.size());
    }
    int differing = 0;
    QString first;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixelIndex(x, y) != expected.pixelIndex(x, y)) {
                // The count goes on over the whole image, but the text is built for the first
                // differing pixel alone.
                if (differing++ == 0)
                    first = QStringLiteral("pixel (%1, %2) has index %3, expected %4")
                                .arg(x)
                                .arg(y)
                                .arg(actual.pixelIndex(x, y))
                                .arg(expected.pixelIndex(x, y));
            }
    if (differing)
        return QStringLiteral("%1 pixels differ; first: %2").arg(differing).arg(first);
    return QString();
}

inline QString imageDifference(const IndexedImage &actual, const QImage &expected)
{
    return imageDifference(imageCopy(actual), expected);
}
inline QString imageDifference(const IndexedImage &actual, const IndexedImage &expected)
{
    return imageDifference(imageCopy(actual), imageCopy(expected));
}

// The minimap of a test map drawn directly, without any file in between.
inline std::unique_ptr<IndexedImage> drawDirectly(const GameFileBuilder::TestMap &map,
                                                  bool withFigures)
{
    ShortGrid graphic(162, 162), terrain(162, 162);
    ByteGrid footprint(162, 162), variant(162, 162);
    for (int y = 0; y < 162; ++y)
        for (int x = 0; x < 162; ++x) {
            graphic.set(x, y, map.graphic[y * 162 + x]);
            footprint.set(x, y, map.footprint[y * 162 + x]);
            terrain.set(x, y, map.terrain[y * 162 + x]);
            variant.set(x, y, map.variant[y * 162 + x]);
        }
    std::vector<FigurePosition> figures(1000, FigurePosition{0, 0, 0});
    // The list has 1000 places whatever the map holds: places without a figure keep type 0, and
    // figures after the thousandth are left out.
    for (int i = 0; i < int(map.figures.size()) && i < 1000; ++i)
        figures[i] = FigurePosition{map.figures[i].type, map.figures[i].x, map.figures[i].y};
    // The climate goes in as a signed byte, so a stored 200 is drawn as -56, the value the job
    // reports for it.
    return std::unique_ptr<IndexedImage>(
        renderMinimap(map.mapSize, qint8(map.climate), 162, graphic, footprint, terrain, variant,
                      withFigures ? figures.data() : nullptr, withFigures ? 1000 : 0));
}

#endif
