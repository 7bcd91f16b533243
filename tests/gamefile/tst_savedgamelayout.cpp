// The saved-game table against real files and small built ones: walking it over
// a file finds every item where the game put it.

#include "bytes.h"
#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/savedgamelayout.h"
#include "gamefilebuilder.h"
#include "realdata.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace GameFileBuilder;

class TestSavedGameLayout : public QObject
{
    Q_OBJECT

private slots:
    // Every real saved game holds exactly the 82 items of the table, then 280 or
    // 284 trailing bytes: a wrong size anywhere in the table would shift every
    // later item and show here.
    void realSavedGamesHoldAllItems_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : realFiles(QStringLiteral("*.sav")))
            QTest::newRow(qPrintable(name)) << name;
    }
    void realSavedGamesHoldAllItems()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        QFETCH(QString, name);
        QFile file(realDataDir() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        bool complete = false;
        const std::vector<SavedGameItemSpan> spans =
            savedGameItemSpans(bytesOf(contents), &complete);
        QVERIFY(complete);
        QCOMPARE(int(spans.size()), savedGameItemCount);
        const SavedGameItemSpan &last = spans.back();
        const qint64 trailing = contents.size() - (last.offset + last.length);
        QVERIFY2(trailing == 280 || trailing == 284, qPrintable(QString::number(trailing)));
        // The file version, item 2, reads 102 in every known file.
        QCOMPARE(qFromLittleEndian<qint32>(contents.constData() + spans[1].offset), 102);
    }

    // A built saved game: items at the offsets of its pieces; the figure routes
    // with a length of 0 or less hold 1200 plain bytes; a file cut inside an item
    // yields the items before it.
    void builtSavedGame_data()
    {
        QTest::addColumn<int>("routesLength"); // item 18's length field
        QTest::addColumn<int>("cutAt");        // -1: whole; else the item the file ends in
        QTest::addColumn<bool>("routesPlain"); // item 18 taken as 1200 plain bytes
        QTest::newRow("whole") << 24 << -1 << false;
        QTest::newRow("routes of length 0") << 0 << -1 << true;
        QTest::newRow("routes of length -3") << -3 << -1 << true;
        QTest::newRow("cut in the city data") << 24 << 22 << false;
        QTest::newRow("cut in the scenario name") << 24 << 79 << false;
    }
    void builtSavedGame()
    {
        QFETCH(int, routesLength);
        QFETCH(int, cutAt);
        QFETCH(bool, routesPlain);
        QVector<QByteArray> items = savedGameItems(TestMap());
        items[17] = int32(routesLength) + QByteArray(routesPlain ? 1200 : routesLength, 'r');
        QByteArray data = joined(items);
        if (cutAt > 0)
            data.truncate(
                int(joined(items.mid(0, cutAt - 1)).size() + items[cutAt - 1].size() / 2));

        bool complete = true;
        const std::vector<SavedGameItemSpan> spans = savedGameItemSpans(bytesOf(data), &complete);
        QCOMPARE(complete, cutAt < 0);
        QCOMPARE(int(spans.size()), cutAt < 0 ? savedGameItemCount : cutAt - 1);
        qint64 start = 0;
        for (const SavedGameItemSpan &span : spans) {
            const SavedGameItem &item = savedGameItem(span.number);
            const bool chunk = item.storage == ItemStorage::Chunk;
            QCOMPARE(span.offset, start + (chunk ? 4 : 0));
            QCOMPARE(span.compressed, chunk && !(span.number == 18 && routesPlain));
            QCOMPARE(span.length, qint64(items[span.number - 1].size() - (chunk ? 4 : 0)));
            start += items[span.number - 1].size();
        }
    }

    // A length field that reaches back: the list of items ends before the item,
    // and the minimap's walk, which uses every length as stored, moves back by
    // it. Item 5 with -4 sends the walk back onto its own length field, which
    // then stands as item 6's, the terrain grid's, and fails to decode.
    void lengthThatReachesBack_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("-4") << -4;
        QTest::newRow("most negative but the plain marker") << int(-2147483647);
    }
    void lengthThatReachesBack()
    {
        QFETCH(int, length);
        QVector<QByteArray> items = savedGameItems(TestMap());
        items[4] = int32(length) + items[4].mid(4);
        const QByteArray data = joined(items);

        bool complete = true;
        const std::vector<SavedGameItemSpan> spans = savedGameItemSpans(bytesOf(data), &complete);
        QVERIFY(!complete);
        QCOMPARE(int(spans.size()), 4);

        if (length != -4)
            return;
        MemoryByteSource source(reinterpret_cast<const unsigned char *>(data.constData()),
                                data.size());
        GameFileReader reader(&source);
        MapLayout layout;
        layout.savedGame = reader.readKind();
        reader.readLayout(layout);
        QVERIFY(!reader.ok);
        QCOMPARE(QString::fromStdString(reader.failureReason()),
                 QStringLiteral("terrain grid: File too small"));
    }
};

QTEST_GUILESS_MAIN(TestSavedGameLayout)
#include "tst_savedgamelayout.moc"
