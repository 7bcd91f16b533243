// The whole minimap job on arbitrary bytes taken as a game file of either kind:
// whatever the input, the job ends with an image or a failure, and reading the
// facts in the same pass changes neither.
//
// Run with -write_seeds=DIR to write seed inputs instead: synthetic saved games
// of the open engines' newer format at the versions where its layout changes,
// DCL and zlib ones, and one with its chunks stored plainly; the real files are
// seeded by fuzz/seed-job.sh.

#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "newersavebuilder.h"

#include <QFile>
#include <QtGlobal>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Seeks outside a buffer warn on every input; the warnings say nothing here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

int writeSeeds(const char *folder)
{
    int written = 0;
    const auto save = [&](const QByteArray &bytes, const QByteArray &name) {
        QFile file(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromLatin1(name));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            ++written;
    };
    // The first version of each row of the notes' version table, and the last.
    for (const int version : {0x67, 0x77, 0x79, 0x81, 0x84, 0x87, 0x89, 0x8d, 0x8f, 0x90, 0x91,
                              0x95, 0x9f, 0xa9, 0xaa, 0xb8, 0xba, 0xbd}) {
        const QByteArray name = "newer-" + QByteArray::number(version, 16) + ".svx";
        save(NewerSaveBuilder::newerSavedGame(NewerSaveBuilder::smallCity(version)), name);
    }
    NewerSaveBuilder::NewerSave plain = NewerSaveBuilder::smallCity(0x99);
    plain.plainChunks = true;
    save(NewerSaveBuilder::newerSavedGame(plain), "newer-99-plain.svx");
    std::printf("wrote %d job seeds\n", written);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-write_seeds=", 13) == 0)
            std::exit(writeSeeds((*argv)[i] + 13));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    Q_UNUSED(silenced);

    const auto run = [data, size](bool readFacts) {
        MemoryByteSource source(data, std::int64_t(size));
        GameFileReader reader(&source);
        JobOptions options;
        options.readFacts = readFacts;
        return createMinimap(reader, options);
    };
    const MinimapResult result = run(false);
    if (const IndexedImage *image = result.image.get()) {
        // A minimap is at most 324 x 324 pixels, or has none at all.
        if (image->width() > 324 || image->height() > 324 || image->width() != image->height())
            __builtin_trap();
    } else if (result.failureReason.empty()) {
        __builtin_trap(); // every failure says why
    }

    // The same pass with the facts: the minimap comes out the same, whatever the
    // facts hold, and the facts that were read lie within their ranges.
    const MinimapResult withFacts = run(true);
    if (withFacts.failureReason != result.failureReason || !withFacts.image != !result.image ||
        (result.image && *withFacts.image != *result.image))
        __builtin_trap();
    const FileFacts &facts = withFacts.facts;
    const auto rating = [](qint32 value) { return value >= 0 && value <= 100; };
    if (facts.hasScenario) {
        const ScenarioFacts &scenario = facts.scenario;
        const WinCriteria &goals = scenario.winCriteria;
        // The game's block holds 20 entries of each; a newer file's requests
        // piece holds as many as it says.
        const int requestsHeld = withFacts.map.newerFormat ? INT_MAX : 20;
        if (scenario.requests.value_or(0) < 0 || scenario.requests.value_or(0) > requestsHeld ||
            scenario.invasions.value_or(0) < 0 || scenario.invasions.value_or(0) > 20)
            __builtin_trap();
        for (const auto &goal : {goals.culture, goals.prosperity, goals.peace, goals.favour})
            if (goal && !rating(*goal))
                __builtin_trap();
    }
    if (facts.hasCity) {
        const CityFacts &city = facts.city;
        if (city.month < 1 || city.month > 12 || !rating(city.ratings.culture) ||
            !rating(city.ratings.prosperity) || !rating(city.ratings.peace) ||
            !rating(city.ratings.favour))
            __builtin_trap();
    }
    // Facts that could not be read say why.
    const bool whole = facts.hasScenario && (facts.hasCity || !withFacts.map.savedGame);
    if (withFacts.image && !whole && facts.error.empty())
        __builtin_trap();
    return 0;
}
