// The gallery page in a real browser: Debian's Chromium, headless, on pages that
// orvindel-render made and on a made-up catalogue of 5,000 files. Each check
// reads the page after its script ran (--dump-dom) or looks at a screenshot.

#include "cli/gallery/gallerypage.h"
#include "cli/renderfile.h"
#include "gamefilebuilder.h"
#include "renderprogram.h"
#include "words/wordstable.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

using namespace GameFileBuilder;

namespace {

// One headless Chromium run at a time, with a profile of its own. Chromium runs
// in a process group of its own, which is killed whole when it is done or has
// taken longer than a minute, so no helper process outlives a check.
class Chromium
{
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // The page's DOM once its script has run; empty when Chromium failed.
    QByteArray dumpDom(const QString &url) { return run({"--dump-dom", url}); }

    // What the harness page (see measuringPage) found out about the gallery
    // page in its frame, as JSON; empty when Chromium failed.
    QJsonObject measured(const QString &harness)
    {
        // The harness reads its frame's document and the game files beside
        // it, which Chromium allows file:// pages only when asked.
        const QByteArray dom = run({"--allow-file-access-from-files", "--virtual-time-budget=5000",
                                    "--dump-dom", QUrl::fromLocalFile(harness).toString()});
        const QRegularExpression found("<pre id=\"out\">(.*)</pre>");
        QString json = found.match(QString::fromUtf8(dom)).captured(1);
        json.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        return QJsonDocument::fromJson(json.replace("&amp;", "&").toUtf8()).object();
    }

    bool screenshot(const QString &url, const QString &png, QSize size)
    {
        run({"--screenshot=" + png,
             QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
             // Time enough for the thumbnails to load and be drawn before the shot.
             "--hide-scrollbars", "--virtual-time-budget=10000", url});
        return QFileInfo::exists(png);
    }

private:
    QByteArray run(const QStringList &arguments)
    {
        QProcess process;
        process.setChildProcessModifier([] { ::setsid(); });
        // Chromium runs as root in CI, which its sandbox refuses.
        process.start(program(),
                      QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                  "--disable-extensions", "--disable-background-networking",
                                  "--disable-component-update",
                                  "--user-data-dir=" + profile.path()} +
                          arguments);
        if (!process.waitForStarted(10000))
            return QByteArray();
        const qint64 group = process.processId();
        const bool finished = process.waitForFinished(60000);
        ::kill(pid_t(-group), SIGKILL);
        if (!finished)
            process.waitForFinished(5000);
        return finished && process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    }

    QTemporaryDir profile;
};

// The page's address with a view in its fragment, each value percent-encoded
// as a link to the view would be.
QString pageAddress(const QString &folder, const QList<QPair<QString, QString>> &view)
{
    QStringList parts;
    for (const auto &[key, value] : view)
        parts << key + '=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return QUrl::fromLocalFile(folder + "/index.html").toString(QUrl::FullyEncoded) + '#' +
           parts.join('&');
}

// The texts of the elements with this class or id in the dumped DOM, in order,
// with their markup undone.
QStringList textsOf(const QByteArray &dom, const QString &opening, const QString &tag)
{
    QStringList texts;
    const QRegularExpression pattern(QRegularExpression::escape(opening) + "(.*?)</" + tag + ">");
    auto matches = pattern.globalMatch(QString::fromUtf8(dom));
    while (matches.hasNext()) {
        QString text = matches.next().captured(1);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        texts << text.replace("&amp;", "&");
    }
    return texts;
}

// A page of the test's own that shows the gallery page at `address` in a frame
// of the given size, as a screen of that size would, and writes what it
// measured there into <pre id="out">: how wide the page is laid out against
// how wide the frame is, how many cards are wholly in sight, how many columns
// the first row has, the detail picture's width, before and after a click on
// it, and the bytes that the detail view's download link gives (base64).
QByteArray measuringPage(const QString &address, QSize size)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><body style="margin:0">
<iframe id="frame" style="border:0; display:block" width="%1" height="%2" src="%3"></iframe>
<pre id="out"></pre>
<script>
document.getElementById("frame").addEventListener("load", function () {
  const doc = this.contentDocument;
  const width = %1, height = %2;
  const cards = Array.from(doc.querySelectorAll("li.card"));
  const boxes = cards.map(function (card) { return card.getBoundingClientRect(); });
  const firstRow = boxes.filter(function (box) { return box.top === boxes[0].top; });
  const link = doc.getElementById("detail-download");
  let download = "";
  if (link && !link.hidden) {
    const request = new XMLHttpRequest();
    request.open("GET", link.href, false);
    request.overrideMimeType("text/plain; charset=x-user-defined");
    request.send();
    let bytes = "";
    for (let i = 0; i < request.responseText.length; i++)
      bytes += String.fromCharCode(request.responseText.charCodeAt(i) & 0xff);
    download = btoa(bytes);
  }
  document.getElementById("out").textContent = JSON.stringify({
    pageWidth: doc.documentElement.scrollWidth,
    frameWidth: doc.documentElement.clientWidth,
    cardsInSight: boxes.filter(function (box) {
      return box.top >= 0 && box.bottom <= height && box.right <= width; }).length,
    columns: boxes.length ? firstRow.length : 0,
    pictureWidth: doc.getElementById("detail-picture").getBoundingClientRect().width,
    download: download,
    html: doc.documentElement.outerHTML,
    // A click on the picture: pixel for pixel, the page still as wide.
    clicked: (function () {
      const picture = doc.getElementById("detail-picture");
      picture.click();
      return { pictureWidth: picture.getBoundingClientRect().width,
               pageWidth: doc.documentElement.scrollWidth,
               frameWidth: doc.documentElement.clientWidth };
    })()
  });
});
</script></body></html>)")
        .arg(QString::number(size.width()), QString::number(size.height()), address)
        .toUtf8();
}

int cardsShown(const QByteArray &dom)
{
    return int(dom.count("<li class=\"card\">"));
}

// A made-up catalogue entry in the --info form with the facts of a file.
QByteArray madeUpEntry(int i, int population)
{
    const bool saved = i % 2 == 1;
    QJsonObject scenario{
        {"briefDescription", i % 10 == 0 ? "</script><b>bold</b> & \u00fc" : "Limes Germanicum"},
        {"startYear", -300 + i % 400}};
    QJsonObject entry{
        {"file",
         QStringLiteral("maps/map-%1.%2").arg(i, 4, 10, QChar('0')).arg(saved ? "sav" : "map")},
        {"kind", saved ? "saved game" : "scenario"},
        {"mapSize", 40 + i % 120},
        {"climate", i % 3},
        {"colours", 30},
        {"image", "images/none.png"},
        {"thumbnail", "thumbnails/none.png"},
        {"scenario", scenario}};
    if (saved)
        entry.insert("city", QJsonObject{{"playerName", "Governor"},
                                         {"year", -200 + i % 300},
                                         {"month", 1 + i % 12},
                                         {"population", population}});
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

// Starts Python's plain web server on this machine, serving the folder; its
// port, or empty when it did not start. It logs each request on its standard
// error.
QString startServer(QProcess &server, const QString &folder)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return QString();
    server.setWorkingDirectory(folder);
    server.start(python, {"-u", "-m", "http.server", "--bind", "127.0.0.1", "0"});
    // "Serving HTTP on 127.0.0.1 port 43875 (...)"
    const QRegularExpression serving("port ([0-9]+)");
    QString said;
    while (!serving.match(said).hasMatch() && server.waitForReadyRead(10000))
        said += QString::fromUtf8(server.readAllStandardOutput());
    return serving.match(said).captured(1);
}

} // namespace

class TestGalleryBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    Chromium *chromium = nullptr;
    QString scriptFile; // the made-up file whose name is markup

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        if (Chromium::program().isEmpty())
            QSKIP("chromium is not installed (tools/install-deps.sh test brings it); skipping");
        QVERIFY(dir.isValid());
        chromium = new Chromium;
        // A small gallery as the program makes it.
        QVERIFY(QDir(dir.path()).mkpath("maps"));
        scriptFile = "maps/<script>alert(\"&\")<b><script> \u00e9t\u00e9.sav";
        // A brief description with markup, quotes and a Windows-1252 letter.
        TestMap zama = TestMap::withLake(40, 2);
        zama.facts.briefDescription = "</script><b>Zama</b> & \"Carthage\" \xe9";
        QVERIFY(writeFile(path("maps/Zama.map"), wholeScenario(zama)));
        QVERIFY(writeFile(path(scriptFile), savedGame(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("maps/alpha.map"), scenario(TestMap::withLake(40, 1))));
        QVERIFY(writeFile(path("maps/broken.sav"), savedGame(TestMap::withLake(40, 1)).left(5000)));
        const Outcome outcome =
            runRender(dir.path(), {"-q", "--gallery", "small", "maps/Zama.map", scriptFile,
                                   "maps/alpha.map", "maps/broken.sav"});
        QCOMPARE(outcome.exitCode, 1); // broken.sav
    }
    void cleanupTestCase() { delete chromium; }

    // A phone's screen, 390 px wide, on the detail view of a 160-tile map
    // whose picture is 640 px wide: the page fits without sideways scrolling,
    // the picture at the page's width. Its download link gives the game file's
    // bytes, and no path of the machine's own folders is in the page.
    void detailOnAPhone()
    {
        QVERIFY(QDir(dir.path()).mkpath("wide/maps"));
        const QByteArray big = scenario(TestMap::withLake(160, 1));
        QVERIFY(writeFile(path("wide/maps/Big.map"), big));
        QVERIFY(writeFile(path("wide/maps/alpha.map"), scenario(TestMap::withLake(40, 0))));
        const Outcome outcome = runRender(
            dir.path(), {"-q", "--with-files", "--gallery", path("wide/out"), path("wide/maps")});
        QCOMPARE(outcome.exitCode, 0);
        const QString address = pageAddress(path("wide/out"), {{"file", "Big.map"}});
        QVERIFY(writeFile(path("wide/phone.html"), measuringPage(address, {390, 844})));
        const QJsonObject phone = chromium->measured(path("wide/phone.html"));
        QVERIFY2(!phone.isEmpty(), "chromium gave no measures");
        // Laid out no wider than the screen, less any scroll bar.
        QCOMPARE(phone.value("pageWidth").toInt(), phone.value("frameWidth").toInt());
        QVERIFY(phone.value("frameWidth").toInt() > 370);
        const double picture = phone.value("pictureWidth").toDouble();
        QVERIFY2(picture > 300 && picture <= 390, qPrintable(QString::number(picture)));
        QCOMPARE(QByteArray::fromBase64(phone.value("download").toString().toLatin1()), big);
        // A tap shows it pixel for pixel, scrolled inside its own frame.
        const QJsonObject clicked = phone.value("clicked").toObject();
        QCOMPARE(clicked.value("pictureWidth").toDouble(), 640.0);
        QCOMPARE(clicked.value("pageWidth").toInt(), clicked.value("frameWidth").toInt());
        const QString html = phone.value("html").toString();
        QVERIFY(html.contains("<h2 id=\"detail-name\">Big.map</h2>"));
        QVERIFY(!html.contains(dir.path()));
        QVERIFY(!readFile(path("wide/out/index.html")).contains(dir.path().toUtf8()));

        // On a wide screen the same picture is shown at its drawn width.
        QVERIFY(writeFile(path("wide/wide.html"), measuringPage(address, {1280, 900})));
        QCOMPARE(chromium->measured(path("wide/wide.html")).value("pictureWidth").toDouble(),
                 640.0);
    }

    // The compact grid, a toggle kept in the address: at least 24 cards in
    // sight on a 1280 x 900 screen, two columns on a 390 px phone.
    void compactGrid_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("leastInSight");
        QTest::addColumn<int>("columns"); // 0: any
        QTest::newRow("compact, 1280 x 900") << true << QSize(1280, 900) << 24 << 0;
        QTest::newRow("compact, phone") << true << QSize(390, 844) << 4 << 2;
        QTest::newRow("cards, phone") << false << QSize(390, 844) << 1 << 1;
    }
    void compactGrid()
    {
        QFETCH(bool, compact);
        QFETCH(QSize, screen);
        QFETCH(int, leastInSight);
        QFETCH(int, columns);
        QVector<QByteArray> entries;
        for (int i = 0; i < 100; ++i)
            entries.append(madeUpEntry(i, i * 10));
        QVERIFY(QDir(dir.path()).mkpath("grid"));
        QVERIFY(writeFile(path("grid/index.html"), galleryPage(catalogueDocument(entries))));
        const QString address =
            pageAddress(path("grid"), compact ? QList<QPair<QString, QString>>{{"compact", "1"}}
                                              : QList<QPair<QString, QString>>{});
        QVERIFY(writeFile(path("grid/measure.html"), measuringPage(address, screen)));
        const QJsonObject seen = chromium->measured(path("grid/measure.html"));
        QVERIFY2(!seen.isEmpty(), "chromium gave no measures");
        qInfo("%d cards in sight, %d columns", seen.value("cardsInSight").toInt(),
              seen.value("columns").toInt());
        QVERIFY2(seen.value("cardsInSight").toInt() >= leastInSight,
                 qPrintable(QString::number(seen.value("cardsInSight").toInt())));
        if (columns > 0)
            QCOMPARE(seen.value("columns").toInt(), columns);
        // Laid out no wider than the screen, less any scroll bar.
        QCOMPARE(seen.value("pageWidth").toInt(), seen.value("frameWidth").toInt());
        QVERIFY(seen.value("frameWidth").toInt() > screen.width() - 20);
        QCOMPARE(seen.value("html").toString().contains("<body class=\"compact\">"), compact);
    }

    // Each sort runs both ways: "-KEY" reverses it; files without the figure
    // go last either way.
    void sortDirections_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("most first") << "population";
        QTest::newRow("fewest first") << "-population";
        QTest::newRow("name") << "name";
        QTest::newRow("name backwards") << "-name";
    }
    void sortDirections()
    {
        QFETCH(QString, sort);
        QVector<QByteArray> entries;
        const QVector<int> population{300, 100, 200, 400, 50};
        for (int i = 0; i < 10; ++i)
            entries.append(madeUpEntry(i, population[i / 2]));
        QVERIFY(QDir(dir.path()).mkpath("sorts"));
        QVERIFY(writeFile(path("sorts/index.html"), galleryPage(catalogueDocument(entries))));
        const QByteArray dom = chromium->dumpDom(pageAddress(path("sorts"), {{"sort", sort}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        const QStringList names = textsOf(dom, "<h2 class=\"name\">", "h2");
        const auto name = [](int i) {
            return QStringLiteral("maps/map-%1.%2")
                .arg(i, 4, 10, QChar('0'))
                .arg(i % 2 ? "sav" : "map");
        };
        QStringList expected;
        // The saved games are 1, 3, 5, 7, 9 with 300, 100, 200, 400, 50.
        if (sort == "population")
            expected = QStringList{name(7), name(1), name(5), name(3), name(9)};
        else if (sort == "-population")
            expected = QStringList{name(9), name(3), name(5), name(1), name(7)};
        for (int i : {0, 2, 4, 6, 8})
            if (sort.endsWith("population"))
                expected << name(i); // the scenarios, by name, last both ways
        for (int i = 0; i < 10; ++i)
            if (sort == "name")
                expected << name(i);
            else if (sort == "-name")
                expected.prepend(name(i));
        QCOMPARE(names, expected);
        QVERIFY(dom.contains("data-sort=\"" + sort.toUtf8() + "\""));
    }

    // Every file has its card, sorted by name; the failed one says why; texts
    // from files are text, never markup.
    void cardsOfAGallery()
    {
        const QByteArray dom = chromium->dumpDom(pageAddress(path("small"), {{"sort", "name"}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        QCOMPARE(cardsShown(dom), 4);
        const QString scriptName = QFileInfo(scriptFile).fileName();
        QCOMPARE(textsOf(dom, "<h2 class=\"name\">", "h2"),
                 (QStringList{scriptName, "alpha.map", "broken.sav", "Zama.map"}));
        QCOMPARE(textsOf(dom, "<span class=\"failure\">", "span").size(), 1);
        QVERIFY(textsOf(dom, "<dd>", "dd")
                    .contains(QString::fromUtf8("</script><b>Zama</b> & \"Carthage\" \u00e9")));
        // Three thumbnails, each loaded only when it comes into view.
        QCOMPARE(dom.count("<img class=\"thumb\" loading=\"lazy\""), 3);
        // The page's own three script elements (its words, its catalogue and
        // its code) and no other.
        QCOMPARE(dom.count("<script"), 3);
        QVERIFY(!dom.contains("<b>"));
        QVERIFY(dom.contains("summary\" aria-live=\"polite\">4 files<"));
    }

    // #file=NAME opens that file's detail: the picture at its drawn size,
    // pixelated, and the facts, with the name still plain text.
    void detailView()
    {
        const QByteArray dom = chromium->dumpDom(pageAddress(
            path("small"), {{"sort", "name"}, {"file", QFileInfo(scriptFile).fileName()}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        QVERIFY(dom.contains("<section id=\"detail\" aria-labelledby=\"detail-name\">"));
        QVERIFY(dom.contains("<main id=\"gallery\" hidden=\"\">"));
        QCOMPARE(textsOf(dom, "<h2 id=\"detail-name\">", "h2"),
                 QStringList{QFileInfo(scriptFile).fileName()});
        const QRegularExpression picture(
            "<img id=\"detail-picture\" alt=\"\" src=\"(images/[^\"]+)\"");
        const QString image = picture.match(QString::fromUtf8(dom)).captured(1);
        QVERIFY2(QFileInfo::exists(path("small/" + image)), qPrintable(image));
        QVERIFY(textsOf(dom, "<dd>", "dd").contains(QFileInfo(scriptFile).fileName()));
        QVERIFY(textsOf(dom, "<dd>", "dd").contains("saved game"));
        // Facts in a person's words; the technical members stay in the catalogue.
        QVERIFY(textsOf(dom, "<dd>", "dd").contains("40 \u00d7 40 tiles"));
        const QStringList terms = textsOf(dom, "<dt>", "dt");
        QVERIFY2(!terms.contains("colours") && !terms.contains("figures drawn") &&
                     !terms.contains("figuresDrawn") && !terms.contains("image"),
                 qPrintable(terms.join(", ")));
        QVERIFY2(terms.contains("treasury") && terms.contains("tax") && terms.contains("peace"),
                 qPrintable(terms.join(", ")));
        const QStringList values = textsOf(dom, "<dd>", "dd");
        const qsizetype treasury = terms.indexOf("treasury");
        QVERIFY2(values.value(treasury).endsWith(" denarii"), qPrintable(values.join(", ")));
        QVERIFY2(values.value(terms.indexOf("tax")).endsWith("%"), qPrintable(values.join(", ")));
        QCOMPARE(dom.count("<script"), 3);
        const QByteArray page = readFile(path("small/index.html"));
        QVERIFY(page.contains("#detail-picture { display: block; image-rendering: pixelated;"));
    }

    // A sort that is not one of the page's keys, even a name every object
    // has, shows the default order: all cards, the summary, and the detail view
    // of the file asked for.
    void unknownSort_data()
    {
        QTest::addColumn<QString>("sort");
        for (const char *name :
             {"__proto__", "constructor", "toString", "hasOwnProperty", "nosuch"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void unknownSort()
    {
        QFETCH(QString, sort);
        QByteArray dom = chromium->dumpDom(pageAddress(path("small"), {{"sort", sort}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        QCOMPARE(cardsShown(dom), 4);
        QCOMPARE(
            textsOf(dom, "<h2 class=\"name\">", "h2"),
            (QStringList{QFileInfo(scriptFile).fileName(), "alpha.map", "broken.sav", "Zama.map"}));
        QVERIFY(dom.contains("summary\" aria-live=\"polite\">4 files<"));
        QVERIFY(dom.contains("data-sort=\"name\""));

        dom =
            chromium->dumpDom(pageAddress(path("small"), {{"sort", sort}, {"file", "alpha.map"}}));
        QVERIFY(dom.contains("<section id=\"detail\" aria-labelledby=\"detail-name\">"));
        QCOMPARE(textsOf(dom, "<h2 id=\"detail-name\">", "h2"), QStringList{"alpha.map"});
    }

    // The detail view links the previous and next file of the list it was
    // opened from, in that list's order; the first has no previous.
    void detailNeighbours_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("previous"); // -1: none
        QTest::addColumn<int>("next");
        // Populations of the saved games 1, 3, 5, 7, 9: 300, 100, 200, 400, 50.
        QTest::newRow("most first") << "population" << 1 << 7 << 5;
        QTest::newRow("fewest first") << "-population" << 5 << 3 << 1;
        QTest::newRow("the first") << "-population" << 9 << -1 << 3;
    }
    void detailNeighbours()
    {
        QFETCH(QString, sort);
        QFETCH(int, file);
        QFETCH(int, previous);
        QFETCH(int, next);
        QVector<QByteArray> entries;
        const QVector<int> population{300, 100, 200, 400, 50};
        for (int i = 0; i < 10; ++i)
            entries.append(madeUpEntry(i, population[i / 2]));
        QVERIFY(QDir(dir.path()).mkpath("neighbours"));
        QVERIFY(writeFile(path("neighbours/index.html"), galleryPage(catalogueDocument(entries))));
        const auto name = [](int i) {
            return QStringLiteral("maps/map-%1.sav").arg(i, 4, 10, QChar('0'));
        };
        const QByteArray dom = chromium->dumpDom(
            pageAddress(path("neighbours"), {{"sort", sort}, {"file", name(file)}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        const auto link = [&](const char *id, int to) {
            const QByteArray address =
                "#sort=" + sort.toUtf8() + "&amp;file=" + QUrl::toPercentEncoding(name(to));
            return to < 0
                       ? QByteArray("<a id=\"") + id + "\" rel=\"" +
                             (qstrcmp(id, "detail-next") == 0 ? "next" : "prev") + "\" hidden=\"\">"
                       : QByteArray("<a id=\"") + id + "\" rel=\"" +
                             (qstrcmp(id, "detail-next") == 0 ? "next" : "prev") + "\" href=\"" +
                             address + "\">";
        };
        QVERIFY2(dom.contains(link("detail-previous", previous)), dom.constData());
        QVERIFY2(dom.contains(link("detail-next", next)), dom.constData());
    }

    // Whatever a catalogue says, the page fetches nothing from elsewhere: its
    // pictures point at a web server on this machine, which hears nothing,
    // while the page's own script still runs.
    void nothingFromElsewhere()
    {
        QProcess server;
        const QString port = startServer(server, dir.path());
        if (port.isEmpty())
            QSKIP("python3 is not installed, so there is no web server to listen; skipping");
        const QString outside = "http://127.0.0.1:" + port + "/";
        QJsonObject entry = QJsonDocument::fromJson(madeUpEntry(0, 10)).object();
        entry.insert("image", outside + "image.png");
        entry.insert("thumbnail", outside + "thumbnail.png");
        QVERIFY(QDir(dir.path()).mkpath("outside"));
        QVERIFY(writeFile(
            path("outside/index.html"),
            galleryPage(catalogueDocument({QJsonDocument(entry).toJson(QJsonDocument::Compact)}))));

        QByteArray dom = chromium->dumpDom(pageAddress(path("outside"), {}));
        QCOMPARE(cardsShown(dom), 1);
        dom = chromium->dumpDom(pageAddress(path("outside"), {{"file", "maps/map-0000.map"}}));
        QVERIFY(dom.contains("src=\"" + outside.toUtf8() + "image.png\""));
        // A request of our own shows that the server logs what it is asked.
        QVERIFY(QProcess::execute("python3", {"-c",
                                              "import urllib.request, sys\n"
                                              "try: urllib.request.urlopen(sys.argv[1])\n"
                                              "except Exception: pass\n",
                                              outside + "probe"}) == 0);
        QByteArray log;
        while (!log.contains("/probe") && server.waitForReadyRead(10000))
            log += server.readAllStandardError();
        server.kill();
        server.waitForFinished();
        log += server.readAllStandardError();
        QVERIFY2(log.contains("GET /probe"), log.constData());
        QVERIFY2(!log.contains(".png"), log.constData());
    }

    // The page writes the facts in the words it carries: with its words made up,
    // the card, the climate to choose and the summary say those; with the
    // program's own, one file reads "1 file".
    void wordsFromThePage()
    {
        QVERIFY(QDir(dir.path()).mkpath("words"));
        QVERIFY(QDir(dir.path()).mkpath("madeupwords"));
        const QByteArray page = galleryPage(catalogueDocument({madeUpEntry(1, 1)}));
        QVERIFY(writeFile(path("words/index.html"), page));
        QByteArray dom = chromium->dumpDom(pageAddress(path("words"), {{"sort", "name"}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        QVERIFY(dom.contains("summary\" aria-live=\"polite\">1 file<"));
        QCOMPARE(textsOf(dom, "<dd>", "dd").mid(0, 8),
                 (QStringList{"saved game", "Limes Germanicum", "northern", "41 \u00d7 41 tiles",
                              "299 BC", "Governor", "February 199 BC", "1"}));

        const QByteArray madeUp =
            R"w({"climates":["medius","septentrionalis","desertus"],"ranks":["Civis"],)w"
            R"w("months":["Ianuarius","Februarius","Martius","Aprilis","Maius","Iunius",)w"
            R"w("Iulius","Augustus","September","October","November","December"],)w"
            R"w("years":{"bc":"%1 a.C.n.","ad":"A.D. %1"},"unknown":"ignotus (%1)",)w"
            R"w("nouns":{"file":["tabula","tabulae"],"year":["annus","anni"],)w"
            R"w("denarius":["denarius","denarii"]}})w";
        QByteArray madeUpPage = page;
        const QByteArray words = QByteArray::fromStdString(wordsTableJson());
        QCOMPARE(madeUpPage.count(words), 1);
        QVERIFY(writeFile(path("madeupwords/index.html"), madeUpPage.replace(words, madeUp)));
        dom = chromium->dumpDom(
            pageAddress(path("madeupwords"), {{"sort", "name"}, {"climate", "septentrionalis"}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        QCOMPARE(cardsShown(dom), 1);
        QVERIFY(dom.contains("summary\" aria-live=\"polite\">1 tabula<"));
        QCOMPARE(
            textsOf(dom, "<dd>", "dd").mid(0, 8),
            (QStringList{"saved game", "Limes Germanicum", "septentrionalis", "41 \u00d7 41 tiles",
                         "299 a.C.n.", "Governor", "Februarius 199 a.C.n.", "1"}));
        QVERIFY(dom.contains("<option value=\"desertus\">desertus</option>"));
        QVERIFY(!dom.contains("northern"));
    }

    // 5,000 files: sorted by population, in the right order, the first 200
    // cards in the page and the rest to come on scrolling; then filtered by
    // kind, climate and text. How long the sort takes is `make bench`'s to say.
    void fiveThousandFiles()
    {
        constexpr int count = 5000;
        QVector<QByteArray> entries;
        QVector<int> population(count);
        for (int i = 0; i < count; ++i) {
            population[i] = (i * 7919) % count;
            entries.append(madeUpEntry(i, population[i]));
        }
        QVERIFY(QDir(dir.path()).mkpath("large"));
        QVERIFY(writeFile(path("large/index.html"), galleryPage(catalogueDocument(entries))));

        QByteArray dom = chromium->dumpDom(pageAddress(path("large"), {{"sort", "population"}}));
        QVERIFY2(!dom.isEmpty(), "chromium gave no DOM");
        // The page says which view it showed and how long that took.
        const QRegularExpression timing("<p id=\"timing\" hidden=\"\" data-sort=\"population\" "
                                        "data-ms=\"[0-9.]+\">");
        QVERIFY2(timing.match(QString::fromUtf8(dom)).hasMatch(), "no timing in the page");
        QCOMPARE(cardsShown(dom), 200);
        QVERIFY(dom.contains(">5000 files<"));
        QVERIFY(dom.contains("<button id=\"more\" type=\"button\">Show more</button>"));
        // The first card, the most populous city, says what its file says.
        const int top = int(population.indexOf(count - 1));
        const auto year = [](int y) {
            return y < 0 ? QStringLiteral("%1 BC").arg(-y) : QStringLiteral("AD %1").arg(y);
        };
        const QStringList months{"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
        const QStringList firstCard{"saved game",
                                    top % 10 == 0 ? "</script><b>bold</b> & \u00fc"
                                                  : "Limes Germanicum",
                                    QStringList{"central", "northern", "desert"}[top % 3],
                                    QStringLiteral("%1 \u00d7 %1 tiles").arg(40 + top % 120),
                                    year(-300 + top % 400),
                                    "Governor",
                                    months[top % 12] + ' ' + year(-200 + top % 300),
                                    "4,999"};
        QCOMPARE(textsOf(dom, "<dd>", "dd").mid(0, 8), firstCard);
        // Each card's link opens its detail and keeps the view to come back to.
        QVERIFY(dom.contains(
            QStringLiteral(
                "<a class=\"open\" href=\"#sort=population&amp;file=maps%2Fmap-%1.sav\">")
                .arg(population.indexOf(count - 1), 4, 10, QChar('0'))
                .toUtf8()));

        // Saved games by population, most first; then the scenarios, by name.
        QStringList expected;
        QVector<int> saved, scenarios;
        for (int i = 0; i < count; ++i)
            (i % 2 ? saved : scenarios).append(i);
        std::sort(saved.begin(), saved.end(),
                  [&](int a, int b) { return population[a] > population[b]; });
        for (int i : saved + scenarios)
            expected << QStringLiteral("maps/map-%1.%2")
                            .arg(i, 4, 10, QChar('0'))
                            .arg(i % 2 ? "sav" : "map");
        QCOMPARE(textsOf(dom, "<h2 class=\"name\">", "h2"), expected.mid(0, 200));
        QVERIFY(!dom.contains("<b>"));
        QCOMPARE(dom.count("<script"), 3);

        // Saved games in the desert whose name holds "-12": i odd, i % 3 == 2.
        dom = chromium->dumpDom(pageAddress(
            path("large"),
            {{"sort", "name"}, {"kind", "saved game"}, {"climate", "desert"}, {"filter", "-12"}}));
        int matching = 0;
        for (int i = 0; i < count; ++i)
            matching += i % 2 == 1 && i % 3 == 2 &&
                        QStringLiteral("map-%1").arg(i, 4, 10, QChar('0')).contains("-12");
        QVERIFY(matching > 0 && matching < 200);
        QCOMPARE(cardsShown(dom), matching);
        QVERIFY(dom.contains("<button id=\"more\" type=\"button\" hidden=\"\">"));
        QVERIFY(dom.contains(QStringLiteral(">%1 of %2 files<").arg(matching).arg(count).toUtf8()));
    }

    // What a person sees: the thumbnails drawn, pixel for pixel, opened from disk
    // and from a plain web server on this machine.
    void screenshot_data()
    {
        QTest::addColumn<bool>("served");
        QTest::newRow("from disk") << false;
        QTest::newRow("from a web server") << true;
    }
    void screenshot()
    {
        QFETCH(bool, served);
        QString address = pageAddress(path("small"), {{"sort", "name"}});
        QProcess server;
        if (served) {
            if (QStandardPaths::findExecutable("python3").isEmpty())
                QSKIP("python3 is not installed, so there is no web server to try; skipping");
            const QString port = startServer(server, path("small"));
            QVERIFY2(!port.isEmpty(), "the web server did not start");
            address = "http://127.0.0.1:" + port + "/index.html#sort=name";
        }
        const QString png = path(served ? "served.png" : "shot.png");
        const bool shot = chromium->screenshot(address, png, {1000, 700});
        if (served) {
            server.kill();
            server.waitForFinished();
        }
        QVERIFY(shot);
        const QImage screen = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), QSize(1000, 700));
        // The colours of a thumbnail, all but black, must be on the screen.
        const QJsonObject alpha = QJsonDocument::fromJson(readFile(path("small/catalogue.json")))
                                      .object()
                                      .value("files")
                                      .toArray()[2]
                                      .toObject();
        const QImage thumbnail(path("small/" + alpha.value("thumbnail").toString()));
        QSet<QRgb> colours;
        for (QRgb colour : thumbnail.colorTable())
            if (qRed(colour) + qGreen(colour) + qBlue(colour) > 0)
                colours.insert(colour | 0xff000000);
        QVERIFY(!colours.isEmpty());
        int seen = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                seen += colours.contains(screen.pixel(x, y));
        QVERIFY2(seen > 10000, qPrintable(QString::number(seen)));
    }
};

QTEST_GUILESS_MAIN(TestGalleryBrowser)
#include "tst_gallerybrowser.moc"
