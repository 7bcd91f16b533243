/*
 * Checks the wording of climates, ranks, months, years, dates, numbers and counts, and then that
 * the JSON table for a page carries the same words. The tests up to the last run on rows of input
 * and expected text, with the weight on the edges: values just out of range, zero, minus one and
 * the lowest and highest integers. The last test parses the table and holds it against the same
 * functions and noun list, so a word changed in one place only is noticed.
 */
#include "words/factwords.h"
#include "words/wordstable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

// The words every face writes facts with, and the table a page takes them from.
class TestFactWords : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void years_data();
    void years();
    void dates_data();
    void dates();
    void numbers_data();
    void numbers();
    void counts_data();
    void counts();
    void tableHoldsTheSameWords();
};

namespace {

// Turns the std::string of the word functions into a QString for QCOMPARE. Tests with a column
// called text have to write ::text, since their local variable hides this function.
QString text(const std::string &words)
{
    return QString::fromStdString(words);
}

} // namespace

void TestFactWords::names_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("word");
    QTest::newRow("climate 0") << "climate" << 0 << "central";
    QTest::newRow("climate 1") << "climate" << 1 << "northern";
    QTest::newRow("climate 2") << "climate" << 2 << "desert";
    QTest::newRow("climate 3") << "climate" << 3 << "";
    // A byte of 200 read as a signed char is 200 - 256 = -56. It must give no word, not an index
    // in front of the list.
    QTest::newRow("climate byte 200, sign-extended") << "climate" << -56 << "";
    QTest::newRow("rank 0") << "rank" << 0 << "Citizen";
    QTest::newRow("rank 6") << "rank" << 6 << "Aedile";
    QTest::newRow("rank 10") << "rank" << 10 << "Caesar";
    // The ranks run from 0 to 10, so this is the first number past the end.
    QTest::newRow("rank 11") << "rank" << 11 << "";
    QTest::newRow("rank not read") << "rank" << -1 << "";
    QTest::newRow("month 1") << "month" << 1 << "January";
    QTest::newRow("month 5") << "month" << 5 << "May";
    QTest::newRow("month 12") << "month" << 12 << "December";
    QTest::newRow("month 0") << "month" << 0 << "";
    QTest::newRow("month 13") << "month" << 13 << "";
    // Months count from 1, and taking 1 from this number to get an index would overflow an int;
    // the range has to be tested before such a step.
    QTest::newRow("month of the lowest number") << "month" << std::numeric_limits<int>::min() << "";
}

void TestFactWords::names()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, word);
    // Climates have two functions. For 3, climateWord gives an empty text and climateName "unknown
    // (3)"; for 2, both give "desert".
    if (kind == "climate") {
        QCOMPARE(text(climateWord(value)), word);
        // Every face names a climate without a word the same way.
        QCOMPARE(text(climateName(value)),
                 word.isEmpty() ? QStringLiteral("unknown (%1)").arg(value) : word);
    } else {
        // A kind other than "climate" and "rank" is taken as a month.
        QCOMPARE(text(kind == "rank" ? rankWord(value) : monthWord(value)), word);
    }
}

void TestFactWords::years_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("BC") << -12 << "12 BC";
    QTest::newRow("AD") << 14 << "AD 14";
    QTest::newRow("1 BC") << -1 << "1 BC";
    // There is no special word for year 0: it falls on the AD side, so only negative years are BC.
    QTest::newRow("year 0, as the game counts it") << 0 << "AD 0";
    // The positive counterpart, 2147483648, does not fit in a 32-bit int, so the sign cannot be
    // dropped by negating the year as an int.
    QTest::newRow("the most negative year") << std::numeric_limits<int>::min() << "2147483648 BC";
    QTest::newRow("the largest year") << std::numeric_limits<int>::max() << "AD 2147483647";
}

void TestFactWords::years()
{
    QFETCH(int, year);
    QFETCH(QString, text);
    QCOMPARE(::text(yearText(year)), text);
    // The pattern and the number that the window translates and fills in.
    QCOMPARE(QString::fromLatin1(yearPattern(year)).arg(yearNumber(year)), text);
}

void TestFactWords::dates_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("March") << 3 << -256 << "March 256 BC";
    QTest::newRow("January") << 1 << 14 << "January AD 14";
    QTest::newRow("December") << 12 << -1 << "December 1 BC";
    // A month without a name goes together with its space, leaving the plain text of the year.
    QTest::newRow("month 0 is left out") << 0 << -256 << "256 BC";
    QTest::newRow("month 13 is left out") << 13 << 0 << "AD 0";
}

void TestFactWords::dates()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(QString, text);
    QCOMPARE(::text(dateText(month, year)), text);
}

void TestFactWords::numbers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("a treasury") << qint64(2572091) << "2,572,091";
    QTest::newRow("a debt") << qint64(-3232) << "-3,232";
    // The minus sign is not a digit to be grouped: counting it as a fourth character would give
    // "-,626".
    QTest::newRow("-626") << qint64(-626) << "-626";
    // The lowest 64-bit number has no positive counterpart in qint64, so it cannot simply be
    // negated before its digits are grouped.
    QTest::newRow("the lowest number")
        << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
}

void TestFactWords::numbers()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(::text(numberText(value)), text);
}

// The text column holds plain digits and the grouped one has commas, which shows only from 1000
// on: "1200 citizens" against "1,200 citizens".
void TestFactWords::counts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("noun");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("1 invasion") << qint64(1) << "invasion"
                                << "1 invasion"
                                << "1 invasion";
    QTest::newRow("4 invasions") << qint64(4) << "invasion"
                                 << "4 invasions"
                                 << "4 invasions";
    QTest::newRow("0 requests") << qint64(0) << "request"
                                << "0 requests"
                                << "0 requests";
    QTest::newRow("1 file") << qint64(1) << "file"
                            << "1 file"
                            << "1 file";
    QTest::newRow("1200 citizens") << qint64(1200) << "citizen"
                                   << "1200 citizens"
                                   << "1,200 citizens";
    QTest::newRow("1 denarius") << qint64(1) << "denarius"
                                << "1 denarius"
                                << "1 denarius";
    // Only exactly 1 takes the singular. Minus one is plural, as zero is, and the noun's own
    // plural is used, not an added s.
    QTest::newRow("a debt of 1") << qint64(-1) << "denarius"
                                 << "-1 denarii"
                                 << "-1 denarii";
    QTest::newRow("1 second") << qint64(1) << "second"
                              << "1 second"
                              << "1 second";
    QTest::newRow("1 byte") << qint64(1) << "byte"
                            << "1 byte"
                            << "1 byte";
}

void TestFactWords::counts()
{
    QFETCH(qint64, count);
    QFETCH(QString, noun);
    QFETCH(QString, text);
    QFETCH(QString, grouped);
    const CountNoun *counted = nullptr;
    // Finds the noun by its singular, so a row can name it as plain text. The pointer stays null
    // for an unknown noun, which the check below catches before it is dereferenced.
    for (const CountNoun *each : nouns::every)
        if (noun == QLatin1String(each->one))
            counted = each;
    QVERIFY2(counted, qPrintable(noun));
    QCOMPARE(::text(countText(count, *counted)), text);
    QCOMPARE(::text(groupedCountText(count, *counted)), grouped);
}

void TestFactWords::tableHoldsTheSameWords()
{
    const QByteArray json = QByteArray::fromStdString(wordsTableJson());
    QJsonParseError error;
    const QJsonObject table = QJsonDocument::fromJson(json, &error).object();
    // Checked before the contents, since a failed parse leaves an empty object, and the lookups
    // below would then fail with less telling messages.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Safe inside a <script> element as it is.
    QVERIFY(!json.contains('<') && !json.contains('>') && !json.contains('&'));

    // Ties each list in the table to the function it must agree with. first is the number that
    // belongs to array index 0: months start at 1, so index 4 is compared with monthWord(5),
    // "May".
    const struct
    {
        const char *key;
        int first;
        int count;
        std::string (*wordOf)(std::int32_t);
    } lists[] = {
        {"climates", 0, 3, climateWord}, {"ranks", 0, 11, rankWord}, {"months", 1, 12, monthWord}};
    for (const auto &list : lists) {
        const QJsonArray words = table.value(QLatin1String(list.key)).toArray();
        // A missing key reads as an empty array, so it fails here instead of letting the loop
        // below pass without comparing a word.
        QCOMPARE(words.size(), list.count);
        for (int i = 0; i < list.count; ++i)
            QCOMPARE(words.at(i).toString(), text(list.wordOf(list.first + i)));
    }
    // These two are compared with fixed words, so a shift that hit the functions and the table
    // alike would still be noticed.
    QCOMPARE(table.value("months").toArray().first().toString(), QStringLiteral("January"));
    QCOMPARE(table.value("ranks").toArray().last().toString(), QStringLiteral("Caesar"));
    const QJsonObject years = table.value("years").toObject();
    // The placeholder must reach the page unfilled, since the page puts in the number itself.
    QCOMPARE(years.value("bc").toString(), QStringLiteral("%1 BC"));
    QCOMPARE(years.value("ad").toString(), QStringLiteral("AD %1"));
    QCOMPARE(table.value("unknown").toString(), QStringLiteral("unknown (%1)"));

    // This local name does not get in the way of nouns::every below: a name in front of :: is
    // looked up among namespaces and types only, not variables.
    const QJsonObject nouns = table.value("nouns").toObject();
    // Rules out extra entries in the table. Keys in a JSON object are unique, so two nouns with
    // the same singular would also show up here as a smaller count.
    QCOMPARE(nouns.size(), int(std::size(nouns::every)));
    for (const CountNoun *noun : nouns::every)
        QCOMPARE(nouns.value(QLatin1String(noun->one)).toArray(),
                 (QJsonArray{QLatin1String(noun->one), QLatin1String(noun->many)}));
    QCOMPARE(nouns.value("file").toArray(), (QJsonArray{"file", "files"}));
}

QTEST_GUILESS_MAIN(TestFactWords)
#include "tst_factwords.moc"
