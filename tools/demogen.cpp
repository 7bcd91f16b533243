// orvindel-demogen: writes the demo scenario and the demo saved game of examples/
// from the demo island, the same bytes on every run.

#include "tools/demofiles.h"
#include "tools/demoisland.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <iterator>

namespace {

// The scenario shows the island as the map maker left it, in the central climate;
// the saved game the same island some years later on a larger map, in the desert
// climate, with its people.
constexpr int scenarioMapSize = 100;
constexpr int scenarioClimate = 0;
constexpr int savedGameMapSize = 120;
constexpr int savedGameClimate = 2;

// A few saves of one growing city on the island, for the timelapse: the town
// spreads out from its forum, year after year, in the central climate.
constexpr int cityMapSize = 100;
constexpr int cityClimate = 0;
struct CityStage
{
    int townRadius;
    qint32 year, month, day; // month 0 to 11
    qint32 population, treasury, taxRate;
};
constexpr CityStage cityStages[] = {
    {5, -50, 2, 3, 420, 3100, 7},
    {10, -48, 5, 10, 1260, 5400, 8},
    {14, -46, 8, 7, 2630, 8900, 8},
    {DemoIsland::wholeTown, -44, 2, 14, 4810, 12750, 9},
};

DemoCity cityAt(const CityStage &stage)
{
    DemoCity city;
    city.scenarioName = "demo";
    city.playerName = "Demo governor";
    city.briefDescription = "The demo island";
    city.startYear = -52;
    city.year = stage.year;
    city.month = stage.month;
    city.day = stage.day;
    city.population = stage.population;
    city.treasury = stage.treasury;
    city.taxRate = stage.taxRate;
    const qint32 ratings[] = {stage.population / 100, stage.population / 120, 40, 50};
    std::copy(std::begin(ratings), std::end(ratings), city.ratings);
    return city;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString &why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvindel-demogen"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes demo.map and demo.sav, the demo scenario and saved game, and "
                       "growing-city-1.sav to -4.sav, saves of one city over the years, into "
                       "OUTDIR. The same files come out on every run."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("existing folder for the two files"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        err << "usage: orvindel-demogen OUTDIR\n";
        return 2;
    }
    const QDir out(args.first());
    if (!out.exists()) {
        err << "orvindel-demogen: " << QDir::toNativeSeparators(args.first())
            << ": no such folder\n";
        return 2;
    }

    QString why;
    const QByteArray scenario = scenarioFile(DemoIsland(scenarioMapSize, false), scenarioClimate);
    const QByteArray savedGame =
        savedGameFile(DemoIsland(savedGameMapSize, true), savedGameClimate, why);
    if (savedGame.isEmpty()) {
        err << "orvindel-demogen: " << why << '\n';
        return 1;
    }
    if (!writeWhole(out.filePath(QStringLiteral("demo.map")), scenario, why) ||
        !writeWhole(out.filePath(QStringLiteral("demo.sav")), savedGame, why)) {
        err << "orvindel-demogen: " << why << '\n';
        return 1;
    }
    int number = 1;
    for (const CityStage &stage : cityStages) {
        const QByteArray save = citySavedGameFile(DemoIsland(cityMapSize, true, stage.townRadius),
                                                  cityClimate, cityAt(stage), why);
        const QString name = QStringLiteral("growing-city-%1.sav").arg(number++);
        if (save.isEmpty() || !writeWhole(out.filePath(name), save, why)) {
            err << "orvindel-demogen: " << why << '\n';
            return 1;
        }
    }
    return 0;
}
