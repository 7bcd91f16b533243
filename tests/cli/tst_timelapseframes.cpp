// Choosing and ordering the frames of a timelapse, on facts filled in by hand.

#include "cli/timelapse/timelapseframes.h"

#include <QTest>

namespace {

// One source per word: "NAME:save:MAPSIZE:SCENARIO:YEAR:MONTH:DAY", or
// "NAME:scenario", "NAME:failed", "NAME:undated".
QVector<TimelapseSource> sourcesFrom(const QStringList &words)
{
    QVector<TimelapseSource> sources;
    for (const QString &word : words) {
        const QStringList f = word.split(QLatin1Char(':'));
        TimelapseSource s;
        s.name = f[0];
        s.savedGame = f[1] != QLatin1String("scenario");
        s.mapSize = 40;
        if (f[1] == QLatin1String("failed"))
            s.failure = QStringLiteral("figure list: Unexpected EOF");
        if (f[1] == QLatin1String("undated"))
            s.facts.error = "city data: Unexpected EOF";
        if (f[1] == QLatin1String("save")) {
            s.mapSize = f[2].toInt();
            s.facts.hasCity = true;
            s.facts.city.scenarioName = f[3].toStdString();
            s.facts.city.year = f[4].toInt();
            s.facts.city.month = f[5].toInt();
            s.facts.city.day = f[6].toInt();
        }
        sources.append(s);
    }
    return sources;
}

} // namespace

class TestTimelapseFrames : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("frames");  // names in frame order
        QTest::addColumn<QStringList>("leftOut"); // "NAME: a word of its reason"
        QTest::addColumn<QString>("city");        // as --city names it, or empty
        QTest::newRow("by year, then month, then day")
            << QStringList{"d.sav:save:40:rome:-255:1:0", "c.sav:save:40:rome:-256:5:14",
                           "b.sav:save:40:rome:-256:5:6", "a.sav:save:40:rome:-256:12:0",
                           "e.sav:save:40:rome:-257:12:14"}
            << QStringList{"e.sav", "b.sav", "c.sav", "a.sav", "d.sav"} << QStringList{}
            << QString();
        QTest::newRow("BC before AD")
            << QStringList{"ad.sav:save:40:rome:1:1:0", "zero.sav:save:40:rome:0:1:0",
                           "bc.sav:save:40:rome:-1:1:0"}
            << QStringList{"bc.sav", "zero.sav", "ad.sav"} << QStringList{} << QString();
        QTest::newRow("the file name breaks ties, not the folder")
            << QStringList{"z/b.sav:save:40:rome:10:3:2", "a/c.sav:save:40:rome:10:3:2",
                           "y/a.sav:save:40:rome:10:3:2"}
            << QStringList{"y/a.sav", "z/b.sav", "a/c.sav"} << QStringList{} << QString();
        QTest::newRow("the city with the most saves")
            << QStringList{"x1.sav:save:40:ostia:1:1:0", "r1.sav:save:40:rome:1:2:0",
                           "x2.sav:save:40:ostia:1:3:0", "r2.sav:save:40:rome:1:4:0",
                           "r3.sav:save:40:rome:1:5:0"}
            << QStringList{"r1.sav", "r2.sav", "r3.sav"}
            << QStringList{"x1.sav: another city (\"ostia\"", "x2.sav: shows \"rome\", map size 40"}
            << QString();
        QTest::newRow("on a tie the city of the first file")
            << QStringList{"x1.sav:save:40:ostia:1:1:0", "r1.sav:save:40:rome:1:2:0",
                           "r2.sav:save:40:rome:1:3:0", "x2.sav:save:40:ostia:1:4:0"}
            << QStringList{"x1.sav", "x2.sav"}
            << QStringList{"r1.sav: another city", "r2.sav: another city"} << QString();
        QTest::newRow("another map size is another city")
            << QStringList{"a.sav:save:40:rome:1:1:0", "b.sav:save:60:rome:1:2:0",
                           "c.sav:save:40:rome:1:3:0"}
            << QStringList{"a.sav", "c.sav"} << QStringList{"b.sav: map size 60"} << QString();
        QTest::newRow("scenarios, failures and undated saves")
            << QStringList{"a.map:scenario",
                           "b.sav:save:40:rome:1:1:0",
                           "c.sav:failed",
                           "d.sav:undated",
                           "e.sav:save:40:rome:1:13:0",
                           "f.sav:save:40:rome:1:2:0"}
            << QStringList{"b.sav", "f.sav"}
            << QStringList{"a.map: scenario", "c.sav: figure list: Unexpected EOF",
                           "d.sav: date cannot be read: city data: Unexpected EOF",
                           "e.sav: month 13"}
            << QString();
        QTest::newRow("nothing to show")
            << QStringList{"a.map:scenario", "b.sav:undated"} << QStringList{}
            << QStringList{"a.map: scenario", "b.sav: date cannot be read"} << QString();
        QTest::newRow("--city picks a city with fewer saves")
            << QStringList{"x1.sav:save:40:ostia:1:1:0", "r1.sav:save:40:rome:1:2:0",
                           "x2.sav:save:40:ostia:1:3:0", "r2.sav:save:40:rome:1:4:0",
                           "r3.sav:save:40:rome:1:5:0"}
            << QStringList{"x1.sav", "x2.sav"}
            << QStringList{"r1.sav: another city (\"rome\", map size 40); --city asks for "
                           "\"ostia\"",
                           "r2.sav: --city asks", "r3.sav: --city asks"}
            << "ostia";
        QTest::newRow("--city: of its map sizes the one with the most saves")
            << QStringList{"a.sav:save:60:ostia:1:1:0", "b.sav:save:40:ostia:1:2:0",
                           "c.sav:save:40:ostia:1:3:0", "r.sav:save:40:rome:1:4:0"}
            << QStringList{"b.sav", "c.sav"}
            << QStringList{"a.sav: map size 60); the timelapse shows \"ostia\", map size 40",
                           "r.sav: --city asks for \"ostia\""}
            << "ostia";
        QTest::newRow("--city names no city")
            << QStringList{"r1.sav:save:40:rome:1:2:0", "r2.sav:save:40:rome:1:4:0",
                           "a.map:scenario"}
            << QStringList{}
            << QStringList{"r1.sav: --city asks for \"Rome\"", "r2.sav: --city asks",
                           "a.map: scenario"}
            << "Rome";
    }
    void choose()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, frames);
        QFETCH(QStringList, leftOut);
        QFETCH(QString, city);
        const QVector<TimelapseSource> given = sourcesFrom(sources);
        const TimelapseFrames chosen = chooseTimelapseFrames(given, city);
        QCOMPARE(chosen.cityName.isEmpty(), frames.isEmpty());
        if (!frames.isEmpty())
            QCOMPARE(chosen.cityName,
                     QString::fromStdString(given[chosen.order.first()].facts.city.scenarioName));

        QStringList names;
        for (int i : chosen.order)
            names.append(given[i].name);
        QCOMPARE(names, frames);
        QCOMPARE(chosen.leftOut.size(), leftOut.size());
        for (int k = 0; k < leftOut.size(); ++k) {
            const QString name = leftOut[k].section(QStringLiteral(": "), 0, 0);
            const QString word = leftOut[k].section(QStringLiteral(": "), 1);
            QCOMPARE(given[chosen.leftOut[k].source].name, name);
            QVERIFY2(chosen.leftOut[k].reason.contains(word), qPrintable(chosen.leftOut[k].reason));
        }
    }

    void dateText_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("BC") << -256 << 5 << 6 << "May 256 BC, day 6";
        QTest::newRow("AD") << 78 << 12 << 13 << "December AD 78, day 13";
        QTest::newRow("year 0, January, day 0") << 0 << 1 << 0 << "January AD 0, day 0";
    }
    void dateText()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, expected);
        CityFacts city;
        city.year = year;
        city.month = month;
        city.day = day;
        QCOMPARE(gameDateText(city), expected);
        QCOMPARE(gameMonthText(city), expected.section(QStringLiteral(", day"), 0, 0));
    }
};

QTEST_GUILESS_MAIN(TestTimelapseFrames)
#include "tst_timelapseframes.moc"
