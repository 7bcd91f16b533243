// The details panel: how years, dates, climates, ranks, goals and a city's
// state read for a person, what it says when facts are missing, and that texts
// from the file are never taken as markup.

#include "app/detailspanel.h"
#include "gamefile/filefacts.h"
#include "job/minimapjob.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTranslator>

namespace {

using Lines = QList<DetailLine>;

// A scenario as the real Asciburgium.map describes itself.
ScenarioFacts asciburgium()
{
    // A negative year counts BC, so -12 is expected as "12 BC", and rank 2 as "Engineer". The time
    // limit and the survival years keep their defaults, so the goals expected from these facts
    // name the four ratings and the population only.
    ScenarioFacts scenario;
    scenario.briefDescription = "Limes Germanicum";
    scenario.startYear = -12;
    scenario.initialFunds = 4500;
    scenario.rank = 2;
    scenario.winCriteria.culture = 65;
    scenario.winCriteria.prosperity = 65;
    scenario.winCriteria.peace = 55;
    scenario.winCriteria.favour = 75;
    scenario.winCriteria.population = 4000;
    scenario.requests = 3;
    scenario.invasions = 2;
    return scenario;
}

// A city as the real kknight.sav holds it.
CityFacts kknightCity()
{
    // The population of 2668 lies below the goal of 4000 in asciburgium(), and peace at 55 exactly
    // meets its goal, so the two sets of facts together cover both a missed and a just reached
    // goal.
    CityFacts city;
    city.playerName = "The new governor";
    city.scenarioName = "map6";
    city.taxRate = 7;
    city.year = -256;
    city.month = 3;
    city.population = 2668;
    city.treasury = 52374;
    // The order is culture, prosperity, peace, favour. Swapping two numbers here changes the
    // expected "Ratings" texts below.
    city.ratings = {30, 31, 55, 0};
    return city;
}

// Sets only the three facts the expected lines depend on; the rest of MapFacts keeps its defaults.
MapFacts mapFacts(bool savedGame, qint32 mapSize, int climate)
{
    MapFacts map;
    map.savedGame = savedGame;
    map.mapSize = mapSize;
    map.climate = climate;
    return map;
}

} // namespace

// Lets the type travel in a QVariant, which addColumn() and QFETCH use for test rows. The macro
// has to stand outside any namespace, although the alias itself lives in the unnamed one.
Q_DECLARE_METATYPE(Lines)

namespace QTest {
// QCOMPARE calls this to print the two values when they differ. QTest frees the result with
// delete[], so it must be a fresh copy from qstrdup(); the buffer behind qPrintable() is gone once
// the return statement ends.
template <> char *toString(const DetailLine &line)
{
    return qstrdup(qPrintable(line.label + QStringLiteral(": ") + line.value));
}
} // namespace QTest

Q_DECLARE_METATYPE(MapFacts)
Q_DECLARE_METATYPE(FileFacts)

class TestDetailsPanel : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the private slots in the order declared here. A slot whose name ends in _data is
    // not a test itself: it fills the table from which the slot of the same name runs once per
    // row.
    void years_data();
    void years();
    void dates_data();
    void dates();
    void names_data();
    void names();
    void describesFile_data();
    void describesFile();
    void countsOfOne();
    void wordsPassThroughTheTranslation();
    void showsFileTextsAsPlainText();
};

void TestDetailsPanel::years_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("BC") << -12 << "12 BC";
    QTest::newRow("AD") << 115 << "AD 115";
    // Zero falls on the AD side: only years below zero count as BC.
    QTest::newRow("year 0, as two real scenarios start") << 0 << "AD 0";
    // Negating INT_MIN overflows an int, so the magnitude has to be worked out in a wider or
    // unsigned type. Years also carry no thousands separators, unlike amounts of money.
    QTest::newRow("most negative") << int(INT_MIN) << "2147483648 BC";
}

void TestDetailsPanel::years()
{
    QFETCH(int, year);
    QFETCH(QString, text);
    QCOMPARE(DetailsPanel::yearText(year), text);
}

void TestDetailsPanel::dates_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("March") << 3 << -256 << "March 256 BC";
    // The month comes before the whole year text, so "AD" stands between the month and the number.
    QTest::newRow("January") << 1 << 14 << "January AD 14";
    QTest::newRow("December") << 12 << -1 << "December 1 BC";
    // Only months 1 to 12 have a name. On either side of that range the month is dropped and the
    // year stands alone, with no leading space and no "unknown".
    QTest::newRow("month 0") << 0 << -256 << "256 BC";
    QTest::newRow("month 13") << 13 << -256 << "256 BC";
}

void TestDetailsPanel::dates()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(QString, text);
    QCOMPARE(DetailsPanel::dateText(month, year), text);
}

void TestDetailsPanel::names_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("climate 0") << "climate" << 0 << "central";
    QTest::newRow("climate 1") << "climate" << 1 << "northern";
    QTest::newRow("climate 2") << "climate" << 2 << "desert";
    // A byte of 200 read as a signed number is 200 - 256 = -56. The text shows that signed value,
    // and a negative number must not be used as an index into the names.
    QTest::newRow("climate byte 200, sign-extended") << "climate" << -56 << "unknown (-56)";
    QTest::newRow("rank 0") << "rank" << 0 << "Citizen";
    QTest::newRow("rank 3") << "rank" << 3 << "Architect";
    QTest::newRow("rank 10") << "rank" << 10 << "Caesar";
    // Rank 10 is the last one with a name, so 11 is the first value past the end.
    QTest::newRow("rank 11") << "rank" << 11 << "unknown (11)";
    // -1 is also the rank that untouched ScenarioFacts carry, as the "no goals" row of
    // describesFile_data() shows.
    QTest::newRow("rank not read") << "rank" << -1 << "unknown (-1)";
}

void TestDetailsPanel::names()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, text);
    // Any kind other than "climate" is looked up as a rank, so a misspelt kind in a row would test
    // the wrong function.
    QCOMPARE(kind == "climate" ? DetailsPanel::climateName(value) : DetailsPanel::rankName(value),
             text);
}

void TestDetailsPanel::describesFile_data()
{
    QTest::addColumn<MapFacts>("map");
    QTest::addColumn<FileFacts>("facts");
    QTest::addColumn<Lines>("lines");

    // The goals are kept out of this list because their place depends on the city: with a city,
    // goals that have a matching figure move into the city's lines. The comma in "4,500" comes
    // from the default locale set in main().
    const Lines scenarioFacts = {
        {"Description", "Limes Germanicum"}, {"Start", "12 BC"}, {"Rank", "Engineer"},
        {"Initial funds", "4,500 denarii"},  {"Requests", "3"},  {"Invasions", "2"},
    };
    // Without a city there is nothing to measure the goals against, so they form one line of their
    // own, whose value holds one goal per text line.
    const Lines scenarioLines =
        scenarioFacts +
        Lines{{"Goals", "Culture 65\nProsperity 65\nPeace 55\nFavour 75\nPopulation 4,000"}};

    FileFacts scenario;
    scenario.hasScenario = true;
    scenario.scenario = asciburgium();
    QTest::newRow("scenario") << mapFacts(false, 100, 0) << scenario
                              << Lines{{"Kind", "Scenario"},
                                       {"Map size", "100 \u00d7 100 tiles"},
                                       {"Climate", "central"}} +
                                     scenarioLines;

    // With both parts present, each goal is written beside the figure it is measured by:
    // population 2668 against 4000 gives "2,668 of 4,000", and peace 55 against 55 earns the check
    // mark, since reaching a goal exactly counts. No goal is left over, so no "Goals" line is
    // expected.
    FileFacts saved = scenario;
    saved.hasCity = true;
    saved.city = kknightCity();
    QTest::newRow("saved game") << mapFacts(true, 162, 2) << saved
                                << Lines{{"Kind", "Saved game"},
                                         {"Map size", "162 \u00d7 162 tiles"},
                                         {"Climate", "desert"}} +
                                       scenarioFacts +
                                       Lines{{"Governor", "The new governor"},
                                             {"Scenario name", "map6"},
                                             {"Date", "March 256 BC"},
                                             {"Population", "2,668 of 4,000"},
                                             {"Treasury", "52,374 denarii"},
                                             {"Tax rate", "7%"},
                                             {"Ratings", "Culture 30 of 65\nProsperity 31 of 65\n"
                                                         "Peace 55 of 55 \u2713\nFavour 0 of 75"}};

    // A newer saved game keeps its scenario name where it is not read.
    FileFacts newer = saved;
    // An empty name together with a cleared scenarioNamePlaced has to read "not available".
    // Everything else is the same as in the previous row, so a difference can only come from the
    // name.
    newer.city.scenarioName.clear();
    newer.city.scenarioNamePlaced = false;
    QTest::newRow("newer saved game") << mapFacts(true, 162, 2) << newer
                                      << Lines{{"Kind", "Saved game"},
                                               {"Map size", "162 \u00d7 162 tiles"},
                                               {"Climate", "desert"}} +
                                             scenarioFacts +
                                             Lines{{"Governor", "The new governor"},
                                                   {"Scenario name", "not available"},
                                                   {"Date", "March 256 BC"},
                                                   {"Population", "2,668 of 4,000"},
                                                   {"Treasury", "52,374 denarii"},
                                                   {"Tax rate", "7%"},
                                                   {"Ratings", "Culture 30 of 65\nProsperity 31 of "
                                                               "65\nPeace 55 of 55 \u2713\nFavour "
                                                               "0 of 75"}};

    // Goals met are marked; a goal with no rating stays among the goals, and
    // a rating without a goal stands alone.
    FileFacts met = saved;
    // Starting from empty criteria leaves culture, prosperity and favour without a goal, so they
    // show the bare rating. Peace at 57 of 60 is missed and gets no mark; 2668 people pass the
    // goal of 2000 and get one. Survival has no figure in the city to stand beside, so it alone
    // brings the "Goals" line back.
    met.scenario.winCriteria = WinCriteria();
    met.scenario.winCriteria.peace = 60;
    met.scenario.winCriteria.population = 2000;
    met.scenario.winCriteria.survivalYears = 5;
    met.city.ratings.peace = 57;
    QTest::newRow("saved game, goals met and missed")
        << mapFacts(true, 40, 0) << met
        << Lines{{"Kind", "Saved game"},
                 {"Map size", "40 \u00d7 40 tiles"},
                 {"Climate", "central"}} +
               scenarioFacts +
               Lines{{"Goals", "Survive 5 years"},
                     {"Governor", "The new governor"},
                     {"Scenario name", "map6"},
                     {"Date", "March 256 BC"},
                     {"Population", "2,668 of 2,000 \u2713"},
                     {"Treasury", "52,374 denarii"},
                     {"Tax rate", "7%"},
                     {"Ratings", "Culture 30\nProsperity 31\nPeace 57 of 60\nFavour 0"}};

    // Goals that do not apply are left out; none at all reads "none". An
    // empty description is empty.
    FileFacts timed;
    // The negative funds keep their minus sign and still read as plural denarii. The time limit
    // comes before the survival goal, and the limit of 1 takes the singular "year" while 12 takes
    // "years".
    timed.hasScenario = true;
    timed.scenario.startYear = 20;
    timed.scenario.rank = 10;
    timed.scenario.initialFunds = -300;
    timed.scenario.winCriteria.timeLimitYears = 1;
    timed.scenario.winCriteria.survivalYears = 12;
    FileFacts noGoals;
    // Only the flag is set, so this row pins down how default facts read: year 0 as "AD 0", rank
    // -1 as unknown, and no criteria as "none".
    noGoals.hasScenario = true;
    QTest::newRow("time goals, no description, debt")
        << mapFacts(false, 40, 1) << timed
        << Lines{{"Kind", "Scenario"},
                 {"Map size", "40 \u00d7 40 tiles"},
                 {"Climate", "northern"},
                 {"Description", ""},
                 {"Start", "AD 20"},
                 {"Rank", "Caesar"},
                 {"Initial funds", "-300 denarii"},
                 {"Requests", "0"},
                 {"Invasions", "0"},
                 {"Goals", "Within 1 year\nSurvive 12 years"}};
    QTest::newRow("no goals") << mapFacts(false, 40, 1) << noGoals
                              << Lines{{"Kind", "Scenario"},
                                       {"Map size", "40 \u00d7 40 tiles"},
                                       {"Climate", "northern"},
                                       {"Description", ""},
                                       {"Start", "AD 0"},
                                       {"Rank", "unknown (-1)"},
                                       {"Initial funds", "0 denarii"},
                                       {"Requests", "0"},
                                       {"Invasions", "0"},
                                       {"Goals", "none"}};

    // What could not be read is said, with the reason when there is one.
    FileFacts cityMissing = scenario;
    // The map says saved game but hasCity stays false, so the goals go back to a line of their own
    // and "City" reads "not available". The error text adds a last line, "Not read".
    cityMissing.error = "city data: Unexpected EOF";
    QTest::newRow("saved game without its city")
        << mapFacts(true, 100, 0) << cityMissing
        << Lines{{"Kind", "Saved game"},
                 {"Map size", "100 \u00d7 100 tiles"},
                 {"Climate", "central"}} +
               scenarioLines +
               Lines{{"City", "not available"}, {"Not read", "city data: Unexpected EOF"}};
    // The error is empty here, so no "Not read" line may follow. A missing scenario takes one line
    // in place of all its facts.
    QTest::newRow("no facts at all") << mapFacts(true, 80, 1) << FileFacts()
                                     << Lines{{"Kind", "Saved game"},
                                              {"Map size", "80 \u00d7 80 tiles"},
                                              {"Climate", "northern"},
                                              {"Scenario", "not available"},
                                              {"City", "not available"}};
}

void TestDetailsPanel::describesFile()
{
    QFETCH(MapFacts, map);
    QFETCH(FileFacts, facts);
    QFETCH(Lines, lines);
    // describe() is checked first without a widget; the panel below must then give the same lines
    // for the same facts.
    QCOMPARE(DetailsPanel::describe(map, facts), lines);

    // The panel shows exactly those lines, label and value side by side.
    DetailsPanel panel;
    panel.showFacts(map, facts);
    QCOMPARE(panel.lines(), lines);
    auto *form = panel.findChild<QFormLayout *>();
    QVERIFY(form);
    // Equal counts also keep lines[row] within range in the loop below. The cast is there because
    // QCOMPARE wants both sides of one type.
    QCOMPARE(form->rowCount(), int(lines.size()));
    for (int row = 0; row < form->rowCount(); ++row) {
        auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        auto *value = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::FieldRole)->widget());
        QVERIFY(label && value);
        // The colon belongs to the panel's label only; the DetailLine itself holds the bare word.
        QCOMPARE(label->text(), lines[row].label + ':');
        QCOMPARE(value->text(), lines[row].value);
    }
}

// A count of one names one thing: a byte, a denarius, a year.
void TestDetailsPanel::countsOfOne()
{
    FileFacts facts;
    facts.hasScenario = true;
    facts.scenario.initialFunds = 1;
    facts.scenario.winCriteria.timeLimitYears = 1;
    facts.scenario.winCriteria.survivalYears = 1;
    facts.hasCity = true;
    facts.city.treasury = 1;
    // The third argument describes the file itself and brings in a "Size" line, here for a file of
    // one byte.
    const Lines lines = DetailsPanel::describe(mapFacts(true, 40, 0), facts,
                                               ShownFile{QStringLiteral("one.sav"), 1, {}});
    // value(1) returns an empty line instead of failing hard if the list is too short. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    QCOMPARE(lines.value(1), (DetailLine{"Size", "1 byte"}));
    QVERIFY(lines.contains(DetailLine{"Initial funds", "1 denarius"}));
    QVERIFY(lines.contains(DetailLine{"Treasury", "1 denarius"}));
    QVERIFY(lines.contains(DetailLine{"Goals", "Within 1 year\nSurvive 1 year"}));
}

namespace {

// A translation into made-up words of the panel's own, for the words the
// program writes facts with.
class MadeUpTranslator : public QTranslator
{
public:
    // A QTranslator with no file loaded counts as empty, and installTranslator() returns false for
    // an empty one, which would fail the check in the test below.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A placeholder may move within the text, as in "%1 n. Chr.", so the number has to be
        // filled in after the translation.
        static const QHash<QByteArray, QString> words = {
            {"northern", "nordisch"}, {"Aedile", "Aedil"},    {"%1 BC", "%1 v. Chr."},
            {"AD %1", "%1 n. Chr."},  {"March", "M\u00e4rz"}, {"denarius", "Denar"},
            {"denarii", "Denare"},    {"years", "Jahre"},     {"unknown (%1)", "unbekannt (%1)"}};
        // A null string tells Qt that there is no translation here, so the source text stands.
        // That covers other contexts as well as words absent from the table.
        return QByteArray(context) == "DetailsPanel" ? words.value(sourceText) : QString();
    }
};

} // namespace

// Each word of a fact passes through Qt's translation, as every text of the
// window does.
void TestDetailsPanel::wordsPassThroughTheTranslation()
{
    MadeUpTranslator translator;
    // Texts are translated at the moment they are made, so the translator has to be installed
    // before describe() is called.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    FileFacts facts;
    facts.hasScenario = true;
    facts.scenario = asciburgium();
    facts.scenario.rank = 6;
    facts.scenario.winCriteria.survivalYears = 3;
    facts.hasCity = true;
    facts.city = kknightCity();
    // An AD year for the city beside the scenario's start in 12 BC puts both year patterns through
    // the translation.
    facts.city.year = 14;
    const Lines lines = DetailsPanel::describe(mapFacts(true, 40, 1), facts);
    const QString climate = DetailsPanel::climateName(1);
    const QString unknownRank = DetailsPanel::rankName(11);
    // All texts have been made by now and keep their made-up words, so the translator can go
    // before the checks run.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(climate, QStringLiteral("nordisch"));
    QCOMPARE(unknownRank, QStringLiteral("unbekannt (11)"));
    // "Survive 3 Jahre" is mixed on purpose: "years" is in the table and the words around it are
    // not. The numbers keep their English commas, because they follow the locale and not the
    // translator.
    for (const DetailLine &line :
         {DetailLine{"Climate", "nordisch"}, DetailLine{"Start", "12 v. Chr."},
          DetailLine{"Rank", "Aedil"}, DetailLine{"Initial funds", "4,500 Denare"},
          DetailLine{"Date", "M\u00e4rz 14 n. Chr."}, DetailLine{"Treasury", "52,374 Denare"},
          DetailLine{"Goals", "Survive 3 Jahre"}})
        QVERIFY2(lines.contains(line), qPrintable(line.label + ": " + line.value));
}

void TestDetailsPanel::showsFileTextsAsPlainText()
{
    FileFacts facts;
    facts.hasScenario = true;
    // Both tags and an entity are used, so rendering the text as markup would visibly change it.
    facts.scenario.briefDescription = "<b>Rome</b> &amp; <img src=x>";
    facts.hasCity = true;
    facts.city.playerName = "<i>Gaius</i>";
    DetailsPanel panel;
    panel.showFacts(mapFacts(true, 40, 0), facts);
    QStringList shownAsPlainText;
    // QLabel::text() returns the source even when the label renders it as rich text, so comparing
    // texts alone would prove nothing. Only labels set to Qt::PlainText are gathered; the default
    // format, Qt::AutoText, would take such a string for markup.
    for (QLabel *label : panel.findChildren<QLabel *>())
        if (label->textFormat() == Qt::PlainText)
            shownAsPlainText << label->text();
    QVERIFY(shownAsPlainText.contains(QString::fromStdString(facts.scenario.briefDescription)));
    QVERIFY(shownAsPlainText.contains(QString::fromStdString(facts.city.playerName)));
}

// Written out instead of using QTEST_MAIN so that the default locale can be set before anything is
// formatted. The exit code is the result of qExec(), which is not zero when a test fails.
int main(int argc, char *argv[])
{
    // Numbers are written in the user's locale; the expected texts are English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication application(argc, argv);
    TestDetailsPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_detailspanel.moc"
