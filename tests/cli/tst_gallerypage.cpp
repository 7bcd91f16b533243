// The gallery page as written: the catalogue inlined so that no text of a file
// can end its script element, and nothing for the page to fetch.

#include "cli/gallerypage.h"

#include <QCryptographicHash>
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
        const QByteArray opening = "<script type=\"application/json\" id=\"catalogue\">";
        const qsizetype start = page.indexOf(opening) + opening.size();
        QVERIFY(start > opening.size());
        const qsizetype end = page.indexOf("</script>", start);
        const QByteArray data = page.mid(start, end - start);
        QVERIFY(!data.contains('<'));
        QVERIFY(!data.contains('>'));
        QCOMPARE(QJsonDocument::fromJson(data), QJsonDocument::fromJson(catalogue));
        // The page's own script follows the data, whole.
        QVERIFY(page.indexOf("<script>", end) > end);
        QVERIFY(page.trimmed().endsWith("</html>"));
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

    void emptyCatalogue()
    {
        const QByteArray catalogue = catalogueDocument({});
        QCOMPARE(QJsonDocument::fromJson(catalogue).object().value("files").toArray().size(), 0);
        QVERIFY(galleryPage(catalogue).contains(catalogue.trimmed()));
    }
};

QTEST_APPLESS_MAIN(TestGalleryPage)
#include "tst_gallerypage.moc"
