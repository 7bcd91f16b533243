// The gallery page as written: the catalogue inlined so that no text of a file
// can end its script element, and nothing for the page to fetch.

#include "cli/gallery/gallerypage.h"
#include "cli/jsonschema.h"
#include "inlinedcatalogue.h"
#include "words/wordstable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

class TestGalleryPage : public QObject
{
    Q_OBJECT

private slots:
    // Texts that could close or open markup inside a <script> element reach the
    // page's JSON escaped, and read back as they were written.
    void catalogueInlined()
    {
        const QString hostile =
            QStringLiteral("</script><script>alert(1)</script> <!-- & \"quoted\" \u00e9\u2028");
        const QByteArray entry =
            QJsonDocument(QJsonObject{{"file", hostile}, {"error", "</SCRIPT>"}})
                .toJson(QJsonDocument::Compact);
        const QByteArray catalogue = catalogueDocument({entry, "{\"file\":\"b.map\"}"});
        QCOMPARE(QJsonDocument::fromJson(catalogue).object().value("files").toArray().size(), 2);

        const QByteArray page = galleryPage(catalogue);
        const QByteArray data = inlinedCatalogueText(page);
        QVERIFY(!data.isEmpty());
        QVERIFY(!data.contains('<'));
        QVERIFY(!data.contains('>'));
        QCOMPARE(inlinedCatalogueFiles(page),
                 QJsonDocument::fromJson(catalogue).object().value("files").toArray());
        const qsizetype end = page.indexOf(data) + data.size();
        // The page's own script follows the data, whole.
        QVERIFY(page.indexOf("<script>", end) > end);
        QVERIFY(page.trimmed().endsWith("</html>"));
    }

    // The page carries the program's words, whole, in a data element of their
    // own before its script, which writes every month, climate and year with them.
    void wordsInlined()
    {
        const QByteArray page = galleryPage(catalogueDocument({}));
        const QByteArray opening = "<script type=\"application/json\" id=\"words\">";
        const qsizetype start = page.indexOf(opening);
        QVERIFY(start >= 0);
        const qsizetype from = start + opening.size();
        const QByteArray words = page.mid(from, page.indexOf("</script>", from) - from);
        QCOMPARE(words, QByteArray::fromStdString(wordsTableJson()));
        QVERIFY(!page.contains("@WORDS@"));
        QVERIFY(page.indexOf("<script>") > from);
        // The script keeps no words of its own.
        const QByteArray script = page.mid(page.indexOf("<script>"));
        for (const char *word : {"\"January\"", "\"northern\"", "\" BC\"", "\"AD \"", "\" files\""})
            QVERIFY2(!script.contains(word), word);
    }

    // The page says what it may load: its own script and style, by their
    // hashes, and pictures from beside it; nothing else.
    void contentSecurityPolicy()
    {
        const QByteArray page = galleryPage(catalogueDocument({}));
        const QRegularExpression meta(
            "<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">");
        const QRegularExpressionMatch found = meta.match(QString::fromUtf8(page));
        QVERIFY(found.hasMatch());
        const auto hashOf = [&page](const QByteArray &opening, const QByteArray &closing) {
            const qsizetype start = page.indexOf(opening) + opening.size();
            const QByteArray text = page.mid(start, page.indexOf(closing, start) - start);
            return "'sha256-" +
                   QString::fromLatin1(
                       QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64()) +
                   "'";
        };
        QCOMPARE(found.captured(1).split("; "),
                 (QStringList{"default-src 'none'", "script-src " + hashOf("<script>", "</script>"),
                              "style-src " + hashOf("<style>", "</style>"), "img-src 'self'",
                              "base-uri 'none'", "form-action 'none'"}));
        // No handler in the markup, which the policy would block.
        QVERIFY(!QRegularExpression("<[^>]* on[a-z]+=").match(QString::fromUtf8(page)).hasMatch());
    }

    // The program's own check of the catalogue's schema, which the gallery
    // holds the record of its last run to, takes what the program writes and
    // refuses what breaks the schema.
    void schemaChecked_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("accepted");
        const QByteArray facts = "\"file\":\"a.map\",\"kind\":\"scenario\",\"mapSize\":40,"
                                 "\"climate\":0,\"colours\":20";
        const QByteArray scenario =
            ",\"scenario\":{\"briefDescription\":\"x\",\"startYear\":-50,\"initialFunds\":"
            "1000,\"romeSuppliesWheat\":false,\"requests\":0,\"invasions\":1,\"winCriteria\":"
            "{\"culture\":10}}";
        const QByteArray pictures =
            ",\"image\":\"images/a-0123.png\",\"thumbnail\":\"thumbnails/a-0123.png\"";
        QTest::newRow("scenario") << "{" + facts + scenario + pictures + "}" << true;
        QTest::newRow("facts not read")
            << "{" + facts + ",\"factsError\":\"cut short\"" + pictures + "}" << true;
        QTest::newRow("saved game without its city")
            << QByteArray("{\"file\":\"a.sav\",\"kind\":\"saved game\",\"mapSize\":40,"
                          "\"climate\":0,\"colours\":20,\"figuresDrawn\":0") +
                   scenario + pictures + "}"
            << false;
        QTest::newRow("figures of a scenario")
            << "{" + facts + ",\"figuresDrawn\":3" + scenario + pictures + "}" << false;
        QTest::newRow("thumbnail elsewhere")
            << "{" + facts + scenario +
                   ",\"image\":\"images/a.png\",\"thumbnail\":\"https://example.invalid/a.png\"}"
            << false;
        QTest::newRow("picture outside")
            << "{" + facts + scenario +
                   ",\"image\":\"../a.png\",\"thumbnail\":\"thumbnails/a.png\"}"
            << false;
        QTest::newRow("member of no kind")
            << "{" + facts + scenario + pictures + ",\"onload\":\"x\"}" << false;
        QTest::newRow("member of no kind inside")
            << "{" + facts + scenario.chopped(2) + "},\"x\":1}" + pictures + "}" << false;
        QTest::newRow("map size out of range")
            << "{" + QByteArray(facts).replace("40", "163") + scenario + pictures + "}" << false;
        QTest::newRow("fraction") << "{" + QByteArray(facts).replace("20", "20.5") + scenario +
                                         pictures + "}"
                                  << false;
        QTest::newRow("huge number")
            << "{" + QByteArray(facts).replace("20", "1e300") + scenario + pictures + "}" << false;
        QTest::newRow("no scenario and no reason") << "{" + facts + pictures + "}" << false;
        QTest::newRow("empty failure")
            << QByteArray("{\"file\":\"a.map\",\"error\":\"\"}") << false;
    }
    void schemaChecked()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, accepted);
        QFile file(QStringLiteral(ORVINDEL_SOURCE_DIR "/cli/info.schema.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const JsonSchema schema(QJsonDocument::fromJson(file.readAll()).object());
        const QJsonDocument document = QJsonDocument::fromJson(entry);
        QVERIFY(document.isObject());
        QCOMPARE(schema.accepts(document.object(), QStringLiteral("drawnFile")), accepted);
        // The same as a catalogue of one file, against the whole schema.
        const QJsonObject catalogue{{"files", QJsonArray{document.object()}}};
        QCOMPARE(schema.accepts(catalogue), accepted);
    }

    void emptyCatalogue()
    {
        const QByteArray catalogue = catalogueDocument({});
        QCOMPARE(QJsonDocument::fromJson(catalogue).object().value("files").toArray().size(), 0);
        const QByteArray page = galleryPage(catalogue);
        QVERIFY(QJsonDocument::fromJson(inlinedCatalogueText(page)).isObject());
        QCOMPARE(inlinedCatalogueFiles(page).size(), 0);
    }

    // The page's copy of the catalogue names each key once for each shape of
    // entry, however many files it holds, objects inside entries included, and
    // reads back as the catalogue, whatever members each entry has.
    void compactForm()
    {
        const auto catalogueOf = [](int scenarios) {
            QVector<QByteArray> entries;
            for (int i = 0; i < scenarios; ++i)
                entries.append("{\"file\":\"m" + QByteArray::number(i) +
                               ".map\",\"kind\":\"scenario\",\"mapSize\":40,\"scenario\":"
                               "{\"requests\":[{\"year\":1,\"amount\":" +
                               QByteArray::number(i) + "}],\"winCriteria\":{\"culture\":10}}}");
            entries.append("{\"file\":\"x.sav\",\"error\":\"not a saved game\"}");
            entries.append("{\"file\":\"y.map\",\"list\":[[1,2],[],{\"a\":null}],\"flag\":true}");
            return catalogueDocument(entries);
        };
        const QByteArray one = inlinedCatalogueText(galleryPage(catalogueOf(1)));
        const QByteArray catalogue = catalogueOf(200);
        const QByteArray page = galleryPage(catalogue);
        const QByteArray data = inlinedCatalogueText(page);
        for (const QByteArray key : {"file", "kind", "mapSize", "requests", "year", "amount",
                                     "winCriteria", "culture", "error", "a"}) {
            QVERIFY2(one.count("\"" + key + "\"") > 0, key.constData());
            QCOMPARE(data.count("\"" + key + "\""), one.count("\"" + key + "\""));
        }
        QCOMPARE(data.count("\"mapSize\""), 1);
        QCOMPARE(inlinedCatalogueFiles(page),
                 QJsonDocument::fromJson(catalogue).object().value("files").toArray());
        QVERIFY(data.size() < catalogue.size() / 2);
    }
};

QTEST_APPLESS_MAIN(TestGalleryPage)
#include "tst_gallerypage.moc"
