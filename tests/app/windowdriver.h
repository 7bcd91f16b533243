#ifndef ORVINDEL_TESTS_APP_WINDOWDRIVER_H
#define ORVINDEL_TESTS_APP_WINDOWDRIVER_H

// Drives the real main window from a test: answers the modal boxes and file
// dialogs it opens, reads what it shows, and writes the game files it loads.

#include "app/zoomableview.h"
#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Watches for modal widgets and hands each new one to the next queued answer.
// Runs on a timer, so it also works inside the nested event loop of exec().
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;

    ModalAnswerer()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start();
    }

    void expect(Answer answer) { answers.append(std::move(answer)); }
    bool allAnswered() const { return answers.isEmpty(); }
    // Dialogs that came without an expected answer, or that an answer left open.
    int unexpected() const { return unexpectedCount; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal != lastSeen) {
            lastSeen = modal;
            pollsOnSame = 0;
        }
        if (answered.contains(modal)) {
            // A dialog that was answered may still show for a moment (its
            // answer can open a box of its own first), but one that stays
            // for three seconds would hang the test: close it and count it.
            if (++pollsOnSame == 300) {
                ++unexpectedCount;
                static_cast<QDialog *>(modal)->reject();
            }
            return;
        }
        // A dialog that the window shows with show() (help, licence) stays
        // open on purpose; only boxes and file dialogs are answered or counted.
        if (!qobject_cast<QMessageBox *>(modal) && !qobject_cast<QFileDialog *>(modal))
            return;
        answered.append(modal);
        answered.removeAll(nullptr);
        if (answers.isEmpty()) {
            // Nothing was expected: note it and close the box so the test ends.
            ++unexpectedCount;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->done(QMessageBox::Ok);
            else
                static_cast<QDialog *>(modal)->reject();
            return;
        }
        // Answered from a timer of its own, so that a box which the answer
        // opens in turn (the "replace it?" question of a save) finds this
        // poll free to answer it.
        QPointer<QWidget> target = modal;
        QTimer::singleShot(0, this, [answer = answers.takeFirst(), target] {
            if (target)
                answer(target);
        });
    }

    QTimer timer;
    QList<Answer> answers;
    QList<QPointer<QWidget>> answered; // every dialog handed to an answer
    QPointer<QWidget> lastSeen;        // the modal widget of the last poll
    int pollsOnSame = 0;               // polls that found lastSeen in a row
    int unexpectedCount = 0;
};

// What a message box showed when it was answered.
struct SeenBox
{
    bool seen = false;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Records the box and presses its OK button.
inline ModalAnswerer::Answer pressOk(SeenBox *seen)
{
    return [seen](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            static_cast<QDialog *>(widget)->reject();
            return;
        }
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informativeText = box->informativeText();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    };
}

// What a file dialog showed when it was answered.
struct SeenFileDialog
{
    bool seen = false;
    QString title;
    QString directory;
    QStringList selectedFiles;
    QStringList nameFilters;
    QString selectedNameFilter;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};

// Records the dialog, then chooses `path` or, when it is empty, cancels.
inline ModalAnswerer::Answer chooseFile(const QString &path, SeenFileDialog *seen = nullptr)
{
    return [path, seen](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog) {
            static_cast<QDialog *>(widget)->reject();
            return;
        }
        if (seen) {
            seen->seen = true;
            seen->title = dialog->windowTitle();
            seen->directory = dialog->directory().absolutePath();
            seen->selectedFiles = dialog->selectedFiles();
            seen->nameFilters = dialog->nameFilters();
            seen->selectedNameFilter = dialog->selectedNameFilter();
            seen->acceptMode = dialog->acceptMode();
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field as a user would: a full path there is
        // taken as it is, whichever folder the dialog shows.
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (nameField)
            nameField->setText(path);
        else
            dialog->selectFile(path);
        // QFileDialog::accept() is protected; reach it through QDialog.
        static_cast<QDialog *>(dialog)->accept();
    };
}

inline QImage rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Every pixel of `image` as a zoom x zoom block, worked out pixel by pixel: the
// picture that the window shows at that zoom.
inline QImage blownUp(const QImage &image, int zoom)
{
    const QImage source = rgb32(image);
    QImage result(source.size() * zoom, QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixel(x, y, source.pixel(x / zoom, y / zoom));
    return result;
}

// Reads the window the way the user sees it.
struct WindowView
{
    explicit WindowView(QMainWindow *mainWindow) : window(mainWindow) {}

    // The label that shows the minimap or a text, inside the central scroll area.
    QLabel *label() const
    {
        auto *area = qobject_cast<QScrollArea *>(window->centralWidget());
        return qobject_cast<QLabel *>(area ? area->widget() : window->centralWidget());
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    // The status bar's permanent part: the zoom and the place in the folder.
    QString place() const
    {
        const QList<QLabel *> labels = window->statusBar()->findChildren<QLabel *>();
        for (QLabel *label : labels)
            if (label->text().contains(QChar(0xd7)))
                return label->text();
        return QString();
    }
    QString title() const { return window->windowTitle(); }
    QAction *action(const QString &text) const
    {
        for (QAction *action : window->findChildren<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    bool canSave() const { return action(QStringLiteral("&Save image..."))->isEnabled(); }
    // The picture as the label paints it (grabbed, in device pixels), as
    // 32-bit colours; null when it shows none.
    QImage shownImage() const
    {
        auto *view = qobject_cast<ZoomableView *>(window->centralWidget());
        const QRect picture = view ? view->pictureRect() : QRect();
        if (picture.isEmpty())
            return QImage();
        return label()->grab(picture).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QMainWindow *window;
};

// Makes the file dialogs of a test use non-native Qt widgets, which the test
// can find and answer, and keeps what they remember between runs (the folders
// last visited) in a folder of the test's own instead of the user's settings.
// Call before the application object is created.
inline void prepareFileDialogs(QTemporaryDir &settings)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
}

// Keeps what the window remembers (size, zoom, panel, last folder) apart from
// the user's settings and from any other test run: QSettings goes to the test
// location under a home folder of the test's own. Call before the application
// object is created, and forgetSettings() before each test.
inline void prepareSettings(QTemporaryDir &home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
}

// A new user starts in Fit to Window; the tests that look at the picture
// pixel for pixel start as a user who turned it off, unless `newUser`.
inline void forgetSettings(bool newUser = false)
{
    QSettings settings(QStringLiteral("Orvindel"), QStringLiteral("Orvindel"));
    settings.clear();
    if (!newUser)
        settings.setValue(QStringLiteral("view/fit"), false);
}

// Calls a private slot of the window through its meta-object, as a signal or
// menu would; false when there is no such slot.
inline bool callSlot(QObject *window, const char *slot)
{
    return QMetaObject::invokeMethod(window, slot, Qt::DirectConnection);
}

// Game files for loading, made from the builder's patterned map.
namespace TestFiles {

inline GameFileBuilder::TestMap map(qint32 mapSize, quint8 climate = 0)
{
    GameFileBuilder::TestMap map = GameFileBuilder::TestMap::patterned();
    map.mapSize = mapSize;
    map.climate = climate;
    map.figures = {{7, 3, 4}, {20, 10, 11}};
    return map;
}

inline QString scenario(const QDir &dir, const QString &name, qint32 mapSize, quint8 climate = 0)
{
    const QString path = dir.filePath(name);
    return writeFile(path, GameFileBuilder::scenario(map(mapSize, climate))) ? path : QString();
}

inline QString savedGame(const QDir &dir, const QString &name, qint32 mapSize, quint8 climate = 0)
{
    const QString path = dir.filePath(name);
    return writeFile(path, GameFileBuilder::savedGame(map(mapSize, climate))) ? path : QString();
}

// The minimap that the job makes of a file, as a QImage for comparing with
// what the window shows or saves; null when the file yields none.
inline std::unique_ptr<QImage> minimapOf(const QString &path)
{
    HeldGameFile reader(path);
    const std::unique_ptr<IndexedImage> image = createMinimap(reader).image;
    if (!image)
        return nullptr;
    return std::make_unique<QImage>(imageCopy(*image));
}

} // namespace TestFiles

#endif
