// orvindel-demogen: writes the demo scenario and the demo saved game of examples/
// from the demo island, the same bytes on every run.

#include "tools/demofiles.h"
#include "tools/demoisland.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>

namespace {

// The scenario shows the island as the map maker left it, in the central climate;
// the saved game the same island some years later on a larger map, in the desert
// climate, with its people.
constexpr int scenarioMapSize = 100;
constexpr int scenarioClimate = 0;
constexpr int savedGameMapSize = 120;
constexpr int savedGameClimate = 2;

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
        QStringLiteral("Writes demo.map and demo.sav, the demo scenario and saved game, into "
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
    return 0;
}
