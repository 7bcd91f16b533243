// The whole minimap job on arbitrary bytes taken as a game file of either kind:
// whatever the input, the job ends with an image or a failure.

#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"

#include <QBuffer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {
// Seeks outside a buffer warn on every input; the warnings say nothing here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    Q_UNUSED(silenced);

    auto *buffer = new QBuffer;
    buffer->setData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    buffer->open(QIODevice::ReadOnly);
    GameFileReader reader(buffer); // owns the buffer
    const MinimapResult result = createMinimap(reader);
    if (const IndexedImage *image = result.image.get()) {
        // A minimap is at most 324 x 324 pixels, or has none at all.
        if (image->width() > 324 || image->height() > 324 || image->width() != image->height())
            __builtin_trap();
    } else if (result.failureReason.isEmpty()) {
        __builtin_trap(); // every failure says why
    }
    return 0;
}
