// The worker thread: exactly one result signal, always before finished(), and
// the image reaches the receiving thread intact.

#include "../job/jobsupport.h"
#include "app/caesar3thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace GameFileBuilder;

namespace {

// Receives the worker's signals on the test's thread, as the window does, and
// notes their order.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList order;
    std::unique_ptr<IndexedImage> image;
    QThread *imageThread = nullptr; // the thread the image arrived on

public slots:
    void handleImage(IndexedImage *received)
    {
        order << QStringLiteral("imageDone");
        image.reset(received);
        imageThread = QThread::currentThread();
    }
    void handleError() { order << QStringLiteral("error"); }
    void handleFacts(const FileFacts &received)
    {
        order << QStringLiteral("factsRead");
        facts = received;
    }

public:
    FileFacts facts;
    void threadFinished() { order << QStringLiteral("finished"); }
};

// Whether this process holds the file open (Linux only: false elsewhere).
bool fileIsOpen(const QString &path)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::Files | QDir::System))
        if (entry.symLinkTarget() == target)
            return true;
    return false;
}

} // namespace

class TestCaesar3Thread : public QObject
{
    Q_OBJECT

private slots:
    void signalsInOrder_data();
    void signalsInOrder();
    void factsArriveBeforeTheResult_data();
    void factsArriveBeforeTheResult();

private:
    QTemporaryDir folder;
};

void TestCaesar3Thread::signalsInOrder_data()
{
    QTest::addColumn<QByteArray>("data"); // written to the file; null: no file
    QTest::addColumn<bool>("succeeds");

    TestMap map = TestMap::patterned();
    map.mapSize = 60;
    map.figures = {{11, 1, 1}, {45, 2, 2}};
    QTest::newRow("scenario") << scenario(map) << true;
    QTest::newRow("saved game") << savedGame(map) << true;
    QTest::newRow("map size 0") << [map]() mutable {
        map.mapSize = 0;
        return scenario(map);
    }() << true;
    QTest::newRow("cannot open") << QByteArray() << false;
    QTest::newRow("a folder") << QByteArray("folder") << false;
    QTest::newRow("shorter than 8 bytes") << QByteArray("1234567") << false;
    QTest::newRow("failed chunk") << [map] {
        QVector<QByteArray> items = savedGameItems(map);
        items[5] = int32(2) + QByteArray::fromHex("0006");
        return joined(items);
    }() << false;
    QTest::newRow("map size 163") << [map]() mutable {
        map.mapSize = 163;
        return savedGame(map);
    }() << false;
}

void TestCaesar3Thread::signalsInOrder()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, succeeds);

    QString path = folder.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (data.isNull()) {
        path = folder.filePath(QStringLiteral("missing/none.sav"));
    } else if (data == "folder") {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("a.sav")));
        path = folder.filePath(QStringLiteral("a.sav"));
    } else {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
    }

    Receiver receiver;
    auto *thread = new Caesar3Thread(path);
    // The string form, as a window would connect, needs the type known by name.
    QVERIFY(connect(thread, SIGNAL(imageDone(IndexedImage *)), &receiver,
                    SLOT(handleImage(IndexedImage *))));
    connect(thread, &Caesar3Thread::error, &receiver, &Receiver::handleError);
    connect(thread, &QThread::finished, &receiver, &Receiver::threadFinished);
    QSignalSpy imageSpy(thread, &Caesar3Thread::imageDone);
    QSignalSpy errorSpy(thread, &Caesar3Thread::error);
    QSignalSpy finishedSpy(thread, &QThread::finished);
    thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.order.size(), 2, 20000);
    QVERIFY(thread->wait(5000));
    delete thread;

    const QString result = succeeds ? QStringLiteral("imageDone") : QStringLiteral("error");
    QCOMPARE(receiver.order, QStringList({result, QStringLiteral("finished")}));
    QCOMPARE(imageSpy.count(), succeeds ? 1 : 0);
    QCOMPARE(errorSpy.count(), succeeds ? 0 : 1);
    QCOMPARE(finishedSpy.count(), 1);
    QVERIFY(!fileIsOpen(path)); // the reader is gone, and the file closed with it
    if (!succeeds)
        return;
    // The image arrived on the receiver's thread, intact: the same as the job
    // gives for the same bytes on this thread.
    QVERIFY(receiver.image);
    QCOMPARE(receiver.imageThread, QThread::currentThread());
    QCOMPARE(imageSpy.at(0).at(0).value<IndexedImage *>(), receiver.image.get());
    const MinimapResult direct = runJob(data);
    QVERIFY(direct.image);
    QCOMPARE(imageDifference(*receiver.image, *direct.image), QString());
}

void TestCaesar3Thread::factsArriveBeforeTheResult_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("succeeds");
    TestMap map = TestMap::patterned();
    map.mapSize = 60;
    QTest::newRow("saved game") << savedGame(map) << true;
    map.mapSize = 163;
    QTest::newRow("map size 163") << savedGame(map) << false;
}

// The window shows the facts beside the picture: they come first, on the
// receiver's thread, from the same load.
void TestCaesar3Thread::factsArriveBeforeTheResult()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, succeeds);
    const QString path = folder.filePath(QStringLiteral("facts.sav"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    Receiver receiver;
    auto *thread = new Caesar3Thread(path);
    QVERIFY(connect(thread, SIGNAL(factsRead(FileFacts)), &receiver, SLOT(handleFacts(FileFacts))));
    connect(thread, &Caesar3Thread::imageDone, &receiver, &Receiver::handleImage);
    connect(thread, &Caesar3Thread::error, &receiver, &Receiver::handleError);
    connect(thread, &QThread::finished, &receiver, &Receiver::threadFinished);
    thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.order.size(), 3, 20000);
    QVERIFY(thread->wait(5000));
    delete thread;

    QCOMPARE(receiver.order,
             QStringList({QStringLiteral("factsRead"),
                          succeeds ? QStringLiteral("imageDone") : QStringLiteral("error"),
                          QStringLiteral("finished")}));
    QVERIFY(receiver.facts.hasScenario);
    QVERIFY(receiver.facts.hasCity);
    QCOMPARE(receiver.facts.city.scenarioName, std::string("testmap"));
    QCOMPARE(receiver.facts.city.year, -98);
    QCOMPARE(receiver.facts.city.month, 6);
    QCOMPARE(receiver.facts.city.day, 3);
}

QTEST_GUILESS_MAIN(TestCaesar3Thread)
#include "tst_caesar3thread.moc"
