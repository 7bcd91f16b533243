#include "job/caesar3thread.h"

#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"

#include <QMetaType>

Caesar3Thread::Caesar3Thread(const QString &filePath) : QThread(nullptr), path(filePath)
{
    // The window lives on another thread, so imageDone reaches it as a queued
    // call, which needs the argument type known by name.
    qRegisterMetaType<IndexedImage *>("IndexedImage*");
    qRegisterMetaType<FileFacts>("FileFacts");
}

Caesar3Thread::~Caesar3Thread() = default;

void Caesar3Thread::run()
{
    // The reader owns the file; it is closed when the reader goes out of scope,
    // after the result has been emitted.
    GameFileReader reader(path);
    JobOptions options;
    options.readFacts = true;
    MinimapResult result = createMinimap(reader, options);
    foundMap = result.map;
    failure = result.failureReason;
    emit factsRead(result.facts);
    if (result.image)
        emit imageDone(result.image.release()); // the receiver owns the image from here on
    else
        emit error();
}
