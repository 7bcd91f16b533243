// orvindel-png-bench [--rounds N] FILE...
//
// Draws the minimap of every given game file once, then encodes all of them as
// PNG in memory, round after round, with Qt's own writer (QImage::save at its
// default quality, as the program wrote its files before it had an encoder of
// its own), with encodePng at each named choice and at every one of
// libdeflate's levels, rotating the order each round so that the writers
// alternate. Prints per writer the total size, the median time per image and
// both as ratios to Qt's writer, then the table of levels against level 6 and
// the quickest level whose files are at most 2% larger than level 6's, the
// rule that picks the default. Nothing is written to disk.

#include "files/heldgamefile.h"
#include "files/pngfile.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "render/pngencoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Writer
{
    QByteArray name;
    bool qt;   // Qt's writer rather than encodePng
    int level; // libdeflate's level, for encodePngAtLevel
};

// The size of the PNG, or -1 when the writer failed.
qsizetype encode(const Writer &writer, IndexedImage &image)
{
    if (writer.qt) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        return imageView(image).save(&buffer, "png", -1) ? buffer.size() : -1;
    }
    QByteArray png;
    return encodePngAtLevel(image, writer.level, &png) ? png.size() : -1;
}

constexpr int comparedLevel = 6; // zlib's usual level, which the others are held to
constexpr double largerAtMost = 1.02;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int rounds = 31;
    QStringList paths;
    const QStringList arguments = application.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size()) {
            bool ok = false;
            rounds = arguments[++i].toInt(&ok);
            if (!ok || rounds < 1) {
                std::fprintf(stderr, "orvindel-png-bench: --rounds needs a positive number\n");
                return 2;
            }
        } else if (arguments[i].startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: orvindel-png-bench [--rounds N] FILE...\n");
            return 2;
        } else {
            paths << arguments[i];
        }
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: orvindel-png-bench [--rounds N] FILE...\n");
        return 2;
    }

    std::vector<std::unique_ptr<IndexedImage>> images;
    for (const QString &path : paths) {
        HeldGameFile reader(path);
        MinimapResult result = createMinimap(reader);
        if (!result.image || result.image->isNull()) {
            std::fprintf(stderr, "orvindel-png-bench: %s: no minimap (%s)\n", qPrintable(path),
                         result.failureReason.c_str());
            return 1;
        }
        images.push_back(std::move(result.image));
    }

    // Qt's writer, the three choices, then every level: levelWriter + L is level L.
    std::vector<Writer> writers{{"Qt QImage::save", true, 0},
                                {"fast", false, pngDeflateLevel(PngCompression::Fast)},
                                {"default", false, pngDeflateLevel(PngCompression::Default)},
                                {"best", false, pngDeflateLevel(PngCompression::Best)}};
    const int levelWriter = int(writers.size()) - 1;
    for (int level = 1; level <= 12; ++level)
        writers.push_back({"level " + QByteArray::number(level), false, level});
    const int writerCount = int(writers.size());
    std::vector<qint64> bytes(writerCount, 0);
    std::vector<std::vector<double>> milliseconds(writerCount);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < writerCount; ++k) {
            const int w = (round + k) % writerCount;
            qint64 total = 0;
            QElapsedTimer timer;
            timer.start();
            for (const auto &image : images) {
                const qsizetype size = encode(writers[w], *image);
                if (size < 0) {
                    std::fprintf(stderr, "orvindel-png-bench: %s failed\n",
                                 writers[w].name.constData());
                    return 1;
                }
                total += size;
            }
            milliseconds[w].push_back(double(timer.nsecsElapsed()) / 1e6 / double(images.size()));
            bytes[w] = total;
        }
    }

    std::printf("PNG encoding of %d minimaps in memory, median of %d rounds:\n", int(images.size()),
                rounds);
    std::printf("  %-16s %9s %8s %10s %8s\n", "writer", "bytes", "size/Qt", "ms/image", "time/Qt");
    const double qtTime = median(milliseconds[0]);
    for (int w = 0; w < levelWriter + 1; ++w) {
        const double time = median(milliseconds[w]);
        std::printf("  %-16s %9lld %8.3f %10.3f %8.3f\n", writers[w].name.constData(), bytes[w],
                    double(bytes[w]) / double(bytes[0]), time, time / qtTime);
    }

    std::printf("libdeflate's levels against level %d:\n", comparedLevel);
    std::printf("  %-6s %9s %9s %10s %9s\n", "level", "bytes", "size/L6", "ms/image", "time/L6");
    const qint64 comparedBytes = bytes[levelWriter + comparedLevel];
    const double comparedTime = median(milliseconds[levelWriter + comparedLevel]);
    int chosen = 0;
    for (int level = 1; level <= 12; ++level) {
        const int w = levelWriter + level;
        const double time = median(milliseconds[w]);
        const double size = double(bytes[w]) / double(comparedBytes);
        std::printf("  %-6d %9lld %9.4f %10.3f %9.3f\n", level, bytes[w], size, time,
                    time / comparedTime);
        if (size <= largerAtMost && (!chosen || time < median(milliseconds[levelWriter + chosen])))
            chosen = level;
    }
    std::printf("quickest level at most %.0f%% larger than level %d: %d\n",
                (largerAtMost - 1) * 100, comparedLevel, chosen);
    return 0;
}
