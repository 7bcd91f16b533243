// The help, about and licence dialogs on their own: titles, texts, layout,
// sizes, wrapping, modality and window flags.

#include "app/aboutdialog.h"
#include "app/helpdialog.h"
#include "app/licencedialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The expected separator line, both before the GPL and inside the decompression notice.
const QString hyphens(35, QLatin1Char('-'));

// Gives an empty string when the resource cannot be opened, so a caller that builds its
// expectation from the result has to check that it is not empty.
QString resourceText(const QString &name)
{
    QFile file(QStringLiteral(":/licences/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The number of lines a block of the view's document takes once laid out.
int maxLinesPerBlock(QTextEdit *view)
{
    // A block that has not been laid out has no lines to count, so the callers show the dialog
    // first. An empty document or one without layout gives 0.
    int most = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        most = qMax(most, block.layout()->lineCount());
    return most;
}

// Checks the body shared by the help and licence dialogs: the text view above
// a centred default OK button that hides the dialog; modal; resizable; no
// context-help button.
void checkTextDialogBody(QDialog *dialog, QTextEdit *view)
{
    // A failing QVERIFY or QCOMPARE returns only from this function. The test is then marked as
    // failed, but the caller carries on after the call.
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), view);
    auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(1)->layout());
    QVERIFY(row);
    // Stretch, button, stretch: the two spacers are what centres the button.
    QCOMPARE(row->count(), 3);
    QVERIFY(row->itemAt(0)->spacerItem());
    QVERIFY(row->itemAt(2)->spacerItem());
    auto *ok = qobject_cast<QPushButton *>(row->itemAt(1)->widget());
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QVERIFY(view->isReadOnly());
    QVERIFY(dialog->isModal());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    // The dialogs in these tests live on the stack, so Qt must not delete them when they close.
    QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    // A dialog of fixed size has equal minimum and maximum sizes; any difference leaves room to
    // resize.
    QVERIFY(dialog->minimumSize() != dialog->maximumSize());

    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The view has to grow along with the window. The resize may take effect only after events are
    // processed, hence the QTRY check that follows.
    dialog->resize(dialog->size() + QSize(120, 80));
    QTRY_VERIFY(view->width() > view->minimumWidth());
    // The dialog must be visible before the click, otherwise the next check would hold without the
    // button doing anything.
    ok->click();
    QVERIFY(!dialog->isVisible());
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this once, before the first test, so each dialog below finds its parent ready.
    void initTestCase();

    void helpDialog();
    void helpWrapsAtViewWidth();
    void licenceDialog();
    void licenceNeverWraps();
    void licenceText_data();
    void licenceText();
    void noticesNameTheProject();
    void gplIsThePublishedText();
    void aboutDialog();

private:
    // Shared by the tests as the parent of their dialogs. Each dialog is a local variable and is
    // destroyed when its test ends, before this owner lets the parent go.
    std::unique_ptr<QWidget> parent;
};

void TestDialogs::initTestCase()
{
    parent = std::make_unique<QWidget>();
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(qRgb(10, 200, 30));
    // One pixel of another colour makes the picture asymmetric, so aboutDialog() would notice a
    // mirrored or wrongly drawn icon as well as a different one.
    icon.setPixel(3, 4, qRgb(250, 0, 0));
    parent->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

void TestDialogs::helpDialog()
{
    const QString text = QStringLiteral("First line\n\n<b>not bold</b> & more");
    HelpDialog dialog(parent.get(), QStringLiteral("Orvindel"), text, 280);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvindel Help"));
    QCOMPARE(dialog.parentWidget(), parent.get());
    auto *view = dialog.findChild<QTextEdit *>();
    QVERIFY(view);
    // Plain text: the markup shows as written.
    QCOMPARE(view->toPlainText(), text);
    // The width of 280 is fixed by the dialog and the height is the last constructor argument; the
    // second dialog below, with 400, tells the two apart.
    QCOMPARE(view->minimumSize(), QSize(280, 280));
    checkTextDialogBody(&dialog, view);

    HelpDialog taller(parent.get(), QStringLiteral("Other"), text, 400);
    QCOMPARE(taller.windowTitle(), QStringLiteral("Other Help"));
    QCOMPARE(taller.findChild<QTextEdit *>()->minimumSize(), QSize(280, 400));
}

void TestDialogs::helpWrapsAtViewWidth()
{
    // 1000 characters without a line break form a single block, so more than one line in it can
    // only come from wrapping.
    const QString longLine = QStringLiteral("word ").repeated(200);
    HelpDialog dialog(parent.get(), QStringLiteral("Orvindel"), longLine, 280);
    auto *view = dialog.findChild<QTextEdit *>();
    QCOMPARE(view->lineWrapMode(), QTextEdit::WidgetWidth);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The layout may follow only after the window is shown, so the check is repeated until it
    // holds. The width check after it allows one pixel of tolerance.
    QTRY_VERIFY(maxLinesPerBlock(view) > 1);
    // No line is wider than the view.
    QVERIFY(view->document()->documentLayout()->documentSize().width() <=
            view->viewport()->width() + 1);
    dialog.close();
}

void TestDialogs::licenceDialog()
{
    LicenceDialog dialog(parent.get(), QStringLiteral("Orvindel"), true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvindel Licence"));
    auto *view = dialog.findChild<QTextEdit *>();
    QVERIFY(view);
    QCOMPARE(view->minimumSize(), QSize(480, 300));
    // This turns wrapping off in the view itself; licenceNeverWraps() checks the effect on the
    // laid out text.
    QCOMPARE(view->wordWrapMode(), QTextOption::NoWrap);
    checkTextDialogBody(&dialog, view);
}

void TestDialogs::licenceNeverWraps()
{
    LicenceDialog dialog(parent.get(), QStringLiteral("Orvindel"), true);
    auto *view = dialog.findChild<QTextEdit *>();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Shrinking the window as far as its hint allows makes the text wider than the view, the case
    // in which wrapping would show.
    dialog.resize(dialog.minimumSizeHint());
    // Even in a view narrower than its longest line, every line stays one line.
    QTRY_VERIFY(view->document()->documentLayout()->documentSize().width() >
                view->viewport()->width());
    // Exactly 1, not merely at most 1: a result of 0 would mean that nothing had been laid out.
    QCOMPARE(maxLinesPerBlock(view), 1);
    dialog.close();
}

void TestDialogs::licenceText_data()
{
    // Two names and both settings of the flag give four rows. The second name shows that the
    // application name is filled in and not fixed in the text.
    QTest::addColumn<QString>("appName");
    QTest::addColumn<bool>("withDecompression");
    QTest::newRow("Orvindel, with decompression notice") << "Orvindel" << true;
    QTest::newRow("Orvindel, without") << "Orvindel" << false;
    QTest::newRow("other name, with") << "Minimapper" << true;
    QTest::newRow("other name, without") << "Minimapper" << false;
}

void TestDialogs::licenceText()
{
    QFETCH(QString, appName);
    QFETCH(bool, withDecompression);
    LicenceDialog dialog(parent.get(), appName, withDecompression);
    const QString text = dialog.findChild<QTextEdit *>()->toPlainText();

    QVERIFY(!text.contains(QStringLiteral("{MYAPPNAME}")));
    // The expected text is built from the same resources as the dialog's, with the name put in the
    // same way, so this test checks the assembly; the wording is checked by the two tests after
    // it.
    const QString notice = resourceText("notice.txt").replace("{MYAPPNAME}", appName);
    const QString decompression = resourceText("decompression.txt").replace("{MYAPPNAME}", appName);
    const QString gpl = resourceText("gpl-2.txt");
    // Missing resources would give empty strings here and could let a dialog with no text pass the
    // comparison.
    QVERIFY(!notice.isEmpty() && !decompression.isEmpty() && !gpl.isEmpty());

    // The notice, the decompression notice if asked for, then the GPL exactly as
    // the resource holds it after a line of hyphens.
    const QString expected =
        notice + (withDecompression ? decompression : QString()) + hyphens + "\n" + gpl;
    QCOMPARE(text, expected);
    QVERIFY(text.startsWith(appName + " is Copyright (C) 2007, 2008"));
    if (withDecompression) {
        // The empty line before the name arises from two parts: the notice ends with a line break
        // and the decompression text starts with one.
        QVERIFY(text.contains("\n\n" + appName +
                              " uses part of the Dynamite library for decompressing files.\n"
                              "Dynamite is licenced under the following conditions:\n" +
                              hyphens + "\n"));
    } else {
        // No empty line between the notice and the hyphens.
        QVERIFY(text.contains("https://orvindel.net/source/\n" + hyphens + "\n"));
        QVERIFY(!text.contains("Dynamite"));
    }
}

void TestDialogs::noticesNameTheProject()
{
    // Read directly from the resource, so the placeholder is still in place. The empty last entry
    // after the split shows that the text ends with a line break.
    const QStringList notice = resourceText("notice.txt").split('\n');
    QCOMPARE(notice,
             QStringList({"{MYAPPNAME} is Copyright (C) 2007, 2008 the Orvindel developers "
                          "<developers@orvindel.net>",
                          "", "", "", "The source code of this program can be downloaded at:",
                          "https://orvindel.net/source/", ""}));

    const QString decompression = resourceText("decompression.txt");
    const QStringList lines = decompression.split('\n');
    // The first entry is empty because the text opens with a line break, which sets it apart from
    // the notice when the two are joined.
    QCOMPARE(lines.mid(0, 5),
             QStringList({"",
                          "{MYAPPNAME} uses part of the Dynamite library for decompressing "
                          "files.",
                          "Dynamite is licenced under the following conditions:", hyphens,
                          "Copyright (c) 2003 the authors of the Dynamite library "
                          "<https://sourceforge.net/projects/synce/>"}));
    QCOMPARE(lines.at(5), QString());
    QVERIFY(decompression.endsWith("DEALINGS IN THE\nSOFTWARE.\n"));
    // The MIT licence: grant, condition, disclaimer, in lines under 80 columns.
    const QString mit = lines.mid(6).join('\n');
    QVERIFY(mit.startsWith("Permission is hereby granted, free of charge, to any person "
                           "obtaining a copy\n"));
    QVERIFY(mit.contains("The above copyright notice and this permission notice shall be "
                         "included in all\ncopies or substantial portions of the Software.\n"));
    QVERIFY(mit.contains("THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND"));
    for (const QString &line : lines.mid(6))
        QVERIFY2(line.size() < 80, qPrintable(line));
}

void TestDialogs::gplIsThePublishedText()
{
    const QString gpl = resourceText("gpl-2.txt");
    QVERIFY(gpl.startsWith("\t\t    GNU GENERAL PUBLIC LICENSE\n"
                           "\t\t       Version 2, June 1991\n"));
    QVERIFY(gpl.contains("\n\t    How to Apply These Terms to Your New Programs\n"));
    QVERIFY(gpl.endsWith("Public License instead of this License.\n"));
    // Guards against an editor turning the tabs into spaces. This check also runs on systems where
    // the comparison below is skipped.
    QCOMPARE(gpl.count('\t'), 15);

    // Debian ships the same text with its title lines indented by spaces.
    QFile debian(QStringLiteral("/usr/share/common-licenses/GPL-2"));
    // A system without this file skips only the comparison; the checks above have already run.
    if (!debian.open(QIODevice::ReadOnly))
        QSKIP("/usr/share/common-licenses/GPL-2 not found; cannot compare");
    QStringList published;
    for (const QString &line : QString::fromUtf8(debian.readAll()).split('\n')) {
        // Counts the leading spaces as the length lost when they are removed. The removal works on
        // a copy, because the line is const.
        const int spaces =
            int(line.size() - QString(line).remove(QRegularExpression("^ +")).size());
        // Each 8 leading spaces become one tab and the rest stay: 20 spaces turn into two tabs and
        // 4 spaces, the indent of the first title line checked above. A line that starts with a
        // tab has no leading spaces and stays as it is.
        published << QString(spaces / 8, '\t') + QString(spaces % 8, ' ') + line.mid(spaces);
    }
    QCOMPARE(gpl, published.join('\n'));
}

void TestDialogs::aboutDialog()
{
    // The credits are given as markup with entities and must arrive unchanged inside the centring
    // tags, while the description must show its tags as written.
    const QString credits = QStringLiteral("Copyright A &amp; B &lt;x@y&gt;");
    const QString description = QStringLiteral("Line one\n\n<i>two</i>\n");
    AboutDialog dialog(parent.get(), QStringLiteral("Orvindel"), QStringLiteral("1.2 (2008-01-16)"),
                       credits, description);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Orvindel"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(dialog.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    // Not modal until exec() runs it.
    QVERIFY(!dialog.isModal());
    // Fixed at its own size hint.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), dialog.sizeHint());

    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    QCOMPARE(grid->count(), 5);
    // The expected place of one widget in the grid. The icon takes the first column beside three
    // rows of text, and the button spans both columns below them.
    struct Cell
    {
        int row, column, rowSpan, columnSpan;
        Qt::Alignment alignment;
    };
    const Cell cells[] = {{0, 0, 3, 1, Qt::AlignTop},
                          {0, 1, 1, 1, {}},
                          {1, 1, 1, 1, {}},
                          {2, 1, 1, 1, {}},
                          {3, 0, 1, 2, Qt::AlignHCenter}};
    QWidget *widgets[5];
    for (int i = 0; i < 5; ++i) {
        int row, column, rowSpan, columnSpan;
        // Items are numbered in the order they were added, so the table above fixes that order as
        // well as the positions.
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, cells[i].row);
        QCOMPARE(column, cells[i].column);
        QCOMPARE(rowSpan, cells[i].rowSpan);
        QCOMPARE(columnSpan, cells[i].columnSpan);
        QCOMPARE(grid->itemAt(i)->alignment(), cells[i].alignment);
        widgets[i] = grid->itemAt(i)->widget();
        QVERIFY(widgets[i]);
    }

    auto *icon = qobject_cast<QLabel *>(widgets[0]);
    QVERIFY(icon);
    // Images of different formats never compare equal, so both are brought to the same one first.
    QCOMPARE(icon->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             parent->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(icon->pixmap().size(), QSize(32, 32));
    QCOMPARE(
        qobject_cast<QLabel *>(widgets[1])->text(),
        QStringLiteral("<center><big><strong>Orvindel 1.2 (2008-01-16)</strong></big></center>"));
    QCOMPARE(qobject_cast<QLabel *>(widgets[2])->text(), "<center>" + credits + "</center>");
    auto *descriptionLabel = qobject_cast<QLabel *>(widgets[3]);
    QCOMPARE(descriptionLabel->text(), description);
    QCOMPARE(descriptionLabel->textFormat(), Qt::PlainText);
    QVERIFY(!descriptionLabel->wordWrap());
    auto *ok = qobject_cast<QPushButton *>(widgets[4]);
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());

    // OK ends exec(); the dialog is only hidden and can run again.
    for (int round = 0; round < 2; ++round) {
        // exec() blocks until the dialog closes, so the click has to be scheduled beforehand; the
        // timer fires inside the event loop that exec() runs.
        QTimer::singleShot(30, ok, &QPushButton::click);
        dialog.exec();
        QVERIFY(!dialog.isVisible());
    }
}

// Supplies main() and creates the QApplication, which has to exist before any widget is made.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
