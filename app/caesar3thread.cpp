#include "app/caesar3thread.h"

#include "files/heldgamefile.h"
#include "files/pathtext.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"

#include <QMetaType>

#include <new>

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
    JobOptions options;
    options.readFacts = true;
    MinimapResult result;
    try {
        // The reader holds the file's bytes, read whole when it opens it. The
        // window loads regular files only, so opening never waits; the path
        // may carry bytes that are not valid UTF-8 (see argumentText). A window
        // that closes asks the load to stop.
        HeldGameFile reader(argumentBytes(path), InputKinds::RegularOnly);
        reader.stopWhen([this] { return isInterruptionRequested(); });
        // A file that could not be opened is said so without a job.
        if (reader.opened())
            result = createMinimap(reader, options);
        else
            result.failureReason = reader.failureReason();
    } catch (const std::bad_alloc &) {
        result.image.reset(); // not enough memory: a failed load like any other
    }
    foundMap = result.map;
    failure = QString::fromStdString(result.failureReason);
    emit factsRead(result.facts);
    if (result.image)
        emit imageDone(result.image.release()); // the receiver owns the image from here on
    else
        emit error();
}
