#ifndef ORVINDEL_TESTS_EXTERNALTOOLS_H
#define ORVINDEL_TESTS_EXTERNALTOOLS_H

// Running the independent programs that tests read our files with (ImageMagick,
// apngdis, Chromium), and comparing the pictures they give back.

#include "processrun.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The first of the programs that is installed, or empty. ImageMagick's own
// names come first, so that no wrapper of the same name stands in between.
inline QString findTool(const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

inline QString imageMagickIdentify()
{
    return findTool({"identify-im6.q16", "identify"});
}

inline QString imageMagickConvert()
{
    return findTool({"convert-im6.q16", "convert"});
}

// Runs a program to its end in the folder; its standard output, or a null
// array when it fails.
inline QByteArray runTool(const QString &program, const QStringList &arguments,
                          const QString &folder = QString())
{
    const Outcome outcome = runToEnd(program, arguments, folder);
    if (outcome.exitCode != 0) {
        qWarning() << program << arguments << outcome.err;
        return QByteArray();
    }
    return outcome.out.isNull() ? QByteArray("") : outcome.out;
}

// Both images show the same colour at every pixel, whatever their formats and
// whatever colour space a decoder tags its image with.
inline bool samePicture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// FNV-1a over the red, green and blue bytes of every pixel, row by row: what
// the browser page below reports for each frame it decodes.
inline QString pictureDigest(const QImage &image)
{
    quint32 hash = 0x811c9dc5u;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            for (const int byte : {qRed(colour), qGreen(colour), qBlue(colour)})
                hash = (hash ^ quint32(byte)) * 0x01000193u;
        }
    return QString::number(hash, 16);
}

// A page that decodes the animation with the browser's own image decoder
// (WebCodecs' ImageDecoder, frame by frame, no timing involved) and writes what
// it found into the page: "frames N repeat R", then for every frame
// "INDEX WIDTHxHEIGHT DURATIONms DIGEST".
inline QByteArray decoderPage(const QByteArray &animation)
{
    return R"(<!DOCTYPE html><html><body><pre id="out">pending</pre><script>
const bytes = Uint8Array.from(atob(")" +
           animation.toBase64() + R"("), c => c.charCodeAt(0));
function digest(data) {
  let h = 0x811c9dc5;
  for (let i = 0; i < data.length; i += 4)
    for (let k = 0; k < 3; ++k) { h ^= data[i + k]; h = Math.imul(h, 0x01000193) >>> 0; }
  return h.toString(16);
}
// Headless Chromium dumps the page once its virtual time has run out, and
// virtual time does not wait for the decoder's threads; a timer that runs
// every millisecond until the work is done holds it back for as long.
let finished = false;
(function tick() { if (!finished) setTimeout(tick, 1); })();
(async () => {
  const out = [];
  try {
    const decoder = new ImageDecoder({data: bytes, type: 'image/png'});
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    out.push('frames ' + track.frameCount + ' repeat ' + track.repetitionCount);
    for (let i = 0; i < track.frameCount; ++i) {
      const {image} = await decoder.decode({frameIndex: i});
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      out.push(i + ' ' + canvas.width + 'x' + canvas.height + ' ' + image.duration / 1000 +
               'ms ' + digest(data));
      image.close();
    }
  } catch (e) {
    out.push('error ' + e);
  }
  document.getElementById('out').textContent = out.join('\n');
  finished = true;
})();
</script></body></html>
)";
}

// Chromium, headless, on the page: the text the page wrote, or empty.
inline QString chromiumDecodes(const QString &chromium, const QTemporaryDir &dir,
                               const QByteArray &animation)
{
    const QString page = dir.filePath("decode.html");
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(decoderPage(animation)) < 0 || !file.flush())
        return QString();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path()); // the browser's caches stay in the folder
    process.setProcessEnvironment(environment);
    process.start(chromium,
                  {"--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + dir.filePath("profile"), "--virtual-time-budget=600000",
                   "--dump-dom", QUrl::fromLocalFile(page).toString()});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype start = dom.indexOf("<pre id=\"out\">");
    const qsizetype end = dom.indexOf("</pre>", start);
    if (start < 0 || end < 0)
        return dom;
    return dom.mid(start + 14, end - start - 14);
}

#endif
