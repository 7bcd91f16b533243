// The timelapse's caption: where it fits beside the map's diamond, and what it
// draws into a frame.

#include "cli/timelapse/timelapsecaption.h"

#include <QTest>

namespace {

// A black frame of a map of mapSize tiles at the scale, as the minimap has it
// outside its diamond, with a colour table of `colours` entries.
IndexedImage blackFrame(int mapSize, int scale, int colours, int captionAt = -1)
{
    std::vector<std::uint32_t> table(std::size_t(colours), 0xff000000u);
    for (int i = 1; i < colours; ++i)
        table[std::size_t(i)] = i == captionAt ? captionColour : 0xff000000u | quint32(i);
    return IndexedImage::withColorTable(2 * mapSize * scale, 2 * mapSize * scale, table);
}

} // namespace

class TestTimelapseCaption : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("pixel"); // 0: it fits in no way
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("a large map: dots of the scale")
            << 100 << 2 << QStringList{"April 256 BC"} << 2 << false;
        QTest::newRow("the longest text decides")
            << 100 << 2 << QStringList{"April 256 BC", "September 256 BC"} << 1 << false;
        QTest::newRow("high scale") << 160 << 16 << QStringList{"September AD 1000"} << 16 << false;
        QTest::newRow("a small map: the year on a second line")
            << 40 << 2 << QStringList{"September 256 BC"} << 1 << true;
        QTest::newRow("a small map at scale 1 has no room")
            << 40 << 1 << QStringList{"May 256 BC"} << 0 << false;
    }
    void layout()
    {
        QFETCH(int, mapSize);
        QFETCH(int, scale);
        QFETCH(QStringList, texts);
        QFETCH(int, pixel);
        QFETCH(bool, twoLines);
        const CaptionLayout layout = captionLayout(texts, mapSize, scale);
        QCOMPARE(layout.pixel, pixel);
        if (pixel > 0)
            QCOMPARE(layout.twoLines, twoLines);
    }

    // Every pixel of the caption lies in the corner where no tile is (left of
    // minimap row r's first tile, column N - 1 - r), in the caption's colour,
    // which the frame's table gains; on both lines, at every layout.
    void drawsOnlyBesideTheDiamond_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << 100 << 2 << "September 256 BC";
        QTest::newRow("two lines") << 40 << 2 << "September 256 BC";
        QTest::newRow("scale 3") << 60 << 3 << "December AD 78";
    }
    void drawsOnlyBesideTheDiamond()
    {
        QFETCH(int, mapSize);
        QFETCH(int, scale);
        QFETCH(QString, text);
        const CaptionLayout layout = captionLayout({text}, mapSize, scale);
        QVERIFY(layout.pixel > 0);
        IndexedImage frame = blackFrame(mapSize, scale, 48);
        QVERIFY(drawCaption(&frame, text, layout));
        QCOMPARE(frame.colorCount(), 49);
        QCOMPARE(frame.color(48), captionColour);
        int drawn = 0;
        int lowest = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (frame.pixelIndex(x, y) == 0)
                    continue;
                QCOMPARE(frame.pixelIndex(x, y), 48);
                QVERIFY2(x / scale < mapSize - 1 - y / scale,
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                ++drawn;
                lowest = y;
            }
        QVERIFY(drawn > 50);
        // Two lines reach twice as far down as one.
        QCOMPARE(lowest >= 16 * layout.pixel, layout.twoLines);
    }

    // Different dates draw different pixels; a colour already in the table is
    // taken as it is.
    void datesDiffer()
    {
        const CaptionLayout layout = captionLayout({"May 256 BC", "May 255 BC"}, 100, 2);
        IndexedImage may256 = blackFrame(100, 2, 8);
        IndexedImage may255 = blackFrame(100, 2, 8, 3);
        QVERIFY(drawCaption(&may256, "May 256 BC", layout));
        QVERIFY(drawCaption(&may255, "May 255 BC", layout));
        QCOMPARE(may255.colorCount(), 8);
        int differ = 0;
        for (int y = 0; y < may256.height(); ++y)
            for (int x = 0; x < may256.width(); ++x)
                differ += may256.pixel(x, y) != may255.pixel(x, y);
        QVERIFY(differ > 0);
    }

    // A frame whose colour table is full gets no caption and stays as it was.
    void fullColourTableIsRefused()
    {
        const CaptionLayout layout = captionLayout({"May 256 BC"}, 100, 2);
        IndexedImage frame = blackFrame(100, 2, 256);
        const IndexedImage before = frame;
        QVERIFY(!drawCaption(&frame, "May 256 BC", layout));
        QVERIFY(frame == before);
    }
};

QTEST_GUILESS_MAIN(TestTimelapseCaption)
#include "tst_timelapsecaption.moc"
