// Thumbnails in a real file manager's thumbnail service: Debian's tumbler (the
// service of Xfce's file manager, which runs .thumbnailer entries) on a private
// D-Bus session, with Orvindel installed into a temporary prefix. The test asks
// it over D-Bus for the thumbnails of game files and finds them where the
// thumbnail specification puts them: $XDG_CACHE_HOME/thumbnails/normal/, named
// by the MD5 of the file's URI.

#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "installedfiles.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "thumbnailer/thumbnailimage.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <signal.h>

namespace {

// The one string serves twice: as the bus name to wait for and, in initTestCase, as the interface
// of the Queue call and of the three signals.
const QString service = QStringLiteral("org.freedesktop.thumbnails.Thumbnailer1");
const QString objectPath = QStringLiteral("/org/freedesktop/thumbnails/Thumbnailer1");
const QString busName = QStringLiteral("tumbler-test");
// Goes with the "normal" flavour that initTestCase asks for and the "normal" folder that
// thumbnails() looks in; the three change together.
const int normalSize = 128;

const QString scenarioType = QStringLiteral("application/x-caesar3-scenario");
const QString savedGameType = QStringLiteral("application/x-caesar3-savegame");
const QString newerScenarioType = QStringLiteral("application/x-caesar3-newer-scenario");
const QString newerSavedGameType = QStringLiteral("application/x-caesar3-newer-savegame");

// Tries the fixed path first, then one candidate for each folder directly under /usr/lib, so
// /usr/lib/x86_64-linux-gnu gives /usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd. The first
// executable wins; an empty string makes initTestCase skip.
QString findTumblerd()
{
    QStringList candidates = {QStringLiteral("/usr/lib/tumbler-1/tumblerd")};
    for (const QString &arch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs))
        candidates << QStringLiteral("/usr/lib/%1/tumbler-1/tumblerd").arg(arch);
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QString();
}

// Percent-encodes the path, so a space becomes %20. The request, the look-up in the signals' lists
// and the MD5 file name all need the identical spelling, so each URI is made here.
QString uriOf(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

// A file to thumbnail, what the service is told of its type, and the minimap it
// must show (null: it must get no thumbnail).
struct Sample
{
    QString name;
    QString type;
    QImage minimap;
};

// Runs the program's own minimap job in this process, as the reference for the demo files. A null
// result would mark the sample as one that must fail.
QImage jobMinimap(const QString &path)
{
    HeldGameFile reader(path);
    const std::unique_ptr<IndexedImage> image = createMinimap(reader).image;
    return image ? imageCopy(*image) : QImage();
}

// The thumbnail the rules make of a minimap, as a QImage.
QImage expectedThumbnail(const QImage &minimap, int size)
{
    IndexedImage image(minimap.width(), minimap.height());
    // The mask drops QImage's alpha byte: an opaque 0xFF336699 is stored as 0x336699.
    for (int y = 0; y < minimap.height(); ++y)
        for (int x = 0; x < minimap.width(); ++x)
            image.setPixelColour(x, y, minimap.pixel(x, y) & 0xFFFFFF);
    RgbaImage thumbnail = thumbnailImage(image, size);
    // The deep copy gives the result its own pixels, since thumbnail is gone when the function
    // returns.
    return imageView(thumbnail).copy();
}

} // namespace

// All the traffic with the service happens in initTestCase: it installs the build, fills samples,
// starts the private session, queues every file in one request and waits until that request is
// finished. The signal slots gather the outcome in readyUris, failedUris and finishedHandles. The
// thumbnails() rows then compare these lists and the files in the cache folder with samples, when
// the service has already been stopped.
class TestTumbler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void thumbnails_data();
    void thumbnails();

    // The service's signals.
    void ready(uint handle, const QStringList &uris);
    // Having parameters keeps these private slots from being run as tests by Qt Test, while SLOT()
    // can still find them by signature.
    void error(uint handle, const QStringList &uris, int code, const QString &message);
    void finished(uint handle);

private:
    bool startService(const QString &tumblerd, const QString &prefix, QString *address);
    void stopService();

    QTemporaryDir dir;
    // Filled in initTestCase; the test rows hold indexes into it, so it must not change
    // afterwards.
    QList<Sample> samples;
    // The dbus-run-session process, which is the parent of the bus and of tumblerd, not tumblerd
    // itself.
    std::unique_ptr<QProcess> session;
    qint64 tumblerdPid = 0;
    QStringList readyUris;
    QMap<QString, QString> failedUris; // URI: the service's message
    // The request's handle is known only once Queue has replied, so every finished handle is kept
    // for comparison.
    QList<uint> finishedHandles;
};

void TestTumbler::initTestCase()
{
    QVERIFY(dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        QSKIP("dbus-run-session is not installed (Debian package dbus-daemon)");
    const QString tumblerd = findTumblerd();
    if (tumblerd.isEmpty())
        QSKIP("tumblerd is not installed (Debian package tumbler)");

    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString failure = installBuild(prefix);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The files, copied into the test's own folder so that their URIs (and so
    // the thumbnails' names) are the test's alone.
    const QString files = dir.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(files));
    for (const QString &name : {QStringLiteral("demo.sav"), QStringLiteral("demo.map")}) {
        QVERIFY(QFile::copy(QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/") + name,
                            files + '/' + name));
        samples.append({name, name.endsWith(".map") ? scenarioType : savedGameType,
                        jobMinimap(files + '/' + name)});
    }
    QFile demo(QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QFile damaged(files + "/damaged.sav");
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The first third of a good saved game: the beginning is genuine, the rest is cut off.
    QVERIFY(damaged.write(demo.read(demo.size() / 3)) > 0);
    // Closing flushes the bytes to disk, where tumblerd, another process, must find them.
    damaged.close();
    samples.append({QStringLiteral("damaged.sav"), savedGameType, QImage()});
    // Suffix and declared type both say scenario, so the content alone must lead to the error.
    QFile text(files + "/notes.map");
    QVERIFY(text.open(QIODevice::WriteOnly));
    QVERIFY(text.write("A map of the river crossing, drawn by hand.\n") > 0);
    text.close();
    samples.append({QStringLiteral("notes.map"), scenarioType, QImage()});
    // Without the real data the test goes on with the four samples above.
    if (haveRealData()) {
        for (const QString &name : realFiles("*.map") + realFiles("*.sav")) {
            QVERIFY(QFile::copy(realDataDir() + '/' + name, files + '/' + name));
            // The expected picture keeps the full file name, so a.map is compared with
            // expected/a.map.png. It has to load, because a null image means "no thumbnail" to
            // thumbnails().
            samples.append({name, name.endsWith(".map") ? scenarioType : savedGameType,
                            QImage(realDataDir() + "/expected/" + name + ".png")});
        }
    } else {
        qWarning("%s", realDataMissing());
    }
    if (haveNewerFormatFiles()) {
        for (const QString &name : newerFormatFiles("*.mapx") + newerFormatFiles("*.svx")) {
            QVERIFY(QFile::copy(newerFormatsDir() + '/' + name, files + '/' + name));
            samples.append({name, name.endsWith(".svx") ? newerSavedGameType : newerScenarioType,
                            QImage(newerFormatsDir() + "/expected/" + name + ".png")});
        }
    } else {
        qWarning("%s", newerFormatsMissing());
    }

    QString address;
    QVERIFY2(startService(tumblerd, prefix, &address),
             "tumblerd did not come up on the private bus");
    QDBusConnection bus = QDBusConnection::connectToBus(address, busName);
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    // The process id is printed before the shell becomes tumblerd, so a successful start does not
    // yet mean that the service owns its name.
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(service), 30000);
    const QString interface = service;
    // The signals are connected before anything is queued, so that none of this request's can be
    // missed.
    QVERIFY(
        bus.connect(service, objectPath, interface, "Ready", this, SLOT(ready(uint, QStringList))));
    QVERIFY(bus.connect(service, objectPath, interface, "Error", this,
                        SLOT(error(uint, QStringList, int, QString))));
    QVERIFY(bus.connect(service, objectPath, interface, "Finished", this, SLOT(finished(uint))));

    // One request for all files, as a file manager sends for a folder.
    QStringList uris, types;
    // The two lists run in parallel: types[i] is the type of uris[i].
    for (const Sample &sample : samples) {
        uris << uriOf(files + '/' + sample.name);
        types << sample.type;
    }
    QDBusMessage queue = QDBusMessage::createMethodCall(service, objectPath, interface, "Queue");
    // The last argument must be unsigned: Qt takes the D-Bus type from the C++ type, and a plain 0
    // would be sent as a signed integer.
    queue << uris << types << QStringLiteral("normal") << QStringLiteral("default") << 0u;
    const QDBusReply<uint> handle = bus.call(queue);
    QVERIFY2(handle.isValid(), qPrintable(handle.error().message()));
    // A damaged file must not hold the queue: the request finishes.
    QTRY_VERIFY_WITH_TIMEOUT(finishedHandles.contains(handle.value()), 60000);
    // The results are in the lists and on disk by now. If a check above fails first,
    // cleanupTestCase stops the service instead.
    stopService();
}

void TestTumbler::cleanupTestCase()
{
    stopService();
    QDBusConnection::disconnectFromBus(busName);
}

// The bus's address is the first line the session prints, tumblerd's process id
// the second; the shell becomes tumblerd, so that stopping it ends the session.
bool TestTumbler::startService(const QString &tumblerd, const QString &prefix, QString *address)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the address of the user's own session bus from being inherited.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The prefix comes first, so that the programs just installed are found before any of the same
    // name in the system.
    environment.insert(QStringLiteral("PATH"),
                       prefix + "/bin:" + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       prefix + "/share:/usr/local/share:/usr/share");
    // Private folders keep the user's settings and thumbnail cache out of the test. The names are
    // in lower case, so XDG_CACHE_HOME becomes xdg_cache_home, which thumbnails() spells out
    // again.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME"}) {
        const QString folder = dir.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(variable), folder);
    }
    session = std::make_unique<QProcess>();
    session->setProcessEnvironment(environment);
    session->setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output carries the two lines parsed below, so messages go to a file instead.
    session->setStandardErrorFile(dir.filePath(QStringLiteral("tumblerd.log")));
    // The path is handed to sh as $0 rather than pasted into the script, so it needs no quoting of
    // its own.
    session->start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; echo $$; exec \"$0\""),
                    tumblerd});
    if (!session->waitForStarted(10000))
        return false;
    // peek() leaves the data in place while the line ends are counted; with the address alone the
    // count is 1 and the loop waits on. A session that ends or stays silent for ten seconds makes
    // the start fail.
    while (session->bytesAvailable() < 1 || session->peek(4096).count('\n') < 2)
        if (!session->waitForReadyRead(10000))
            return false;
    *address = QString::fromLatin1(session->readLine().trimmed());
    // Text that is no number gives 0, which the next line turns into a failure.
    tumblerdPid = session->readLine().trimmed().toLongLong();
    return tumblerdPid > 0 && !address->isEmpty();
}

// Can be called repeatedly: without a session, or once it has ended, it returns at once. The
// signal goes to tumblerd, whose end lets dbus-run-session close the bus; the session is killed if
// that takes over ten seconds.
void TestTumbler::stopService()
{
    if (!session || session->state() == QProcess::NotRunning)
        return;
    if (tumblerdPid > 0)
        ::kill(pid_t(tumblerdPid), SIGTERM);
    if (!session->waitForFinished(10000)) {
        session->kill();
        session->waitForFinished(5000);
    }
}

void TestTumbler::ready(uint, const QStringList &uris)
{
    // Appends, since the URIs of one request may arrive over several signals.
    readyUris += uris;
}

void TestTumbler::error(uint, const QStringList &uris, int, const QString &message)
{
    for (const QString &uri : uris)
        failedUris.insert(uri, message);
}

void TestTumbler::finished(uint handle)
{
    finishedHandles << handle;
}

void TestTumbler::thumbnails_data()
{
    // Runs after initTestCase, so samples is complete. A row carries just the index, which spares
    // declaring Sample to Qt's type system.
    QTest::addColumn<int>("index");
    for (int i = 0; i < samples.size(); ++i)
        QTest::newRow(qPrintable(samples[i].name)) << i;
}

// A game file's thumbnail is its minimap under the thumbnail rules, exactly,
// tagged with the file's URI; a damaged file gets an error and no thumbnail.
void TestTumbler::thumbnails()
{
    QFETCH(int, index);
    const Sample &sample = samples[index];
    const QString uri = uriOf(dir.filePath("files/" + sample.name));
    // The hash is taken over the encoded URI, not over the path.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString thumbnail = dir.filePath("xdg_cache_home/thumbnails/normal/" + md5 + ".png");

    if (sample.minimap.isNull()) {
        QVERIFY2(failedUris.contains(uri), "the service reports no error for it");
        QVERIFY(!readyUris.contains(uri));
        QVERIFY(!QFile::exists(thumbnail));
        return;
    }
    // On failure this prints the service's own message for the file, if it sent one.
    QVERIFY2(readyUris.contains(uri), qPrintable(failedUris.value(uri)));
    const QImage written(thumbnail, "png");
    QVERIFY2(!written.isNull(), qPrintable(thumbnail));
    QCOMPARE(written.text(QStringLiteral("Thumb::URI")), uri);
    // QImage's comparison takes the pixel format into account, and a PNG may load in another one.
    QCOMPARE(written.convertToFormat(QImage::Format_ARGB32),
             expectedThumbnail(sample.minimap, normalSize));
}

QTEST_GUILESS_MAIN(TestTumbler)
#include "tst_tumbler.moc"
