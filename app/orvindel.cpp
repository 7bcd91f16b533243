#include "app/orvindel.h"

#include "app/aboutdialog.h"
#include "app/caesar3thread.h"
#include "app/commandline.h"
#include "app/detailspanel.h"
#include "app/filedrop.h"
#include "app/filefollower.h"
#include "app/folderneighbours.h"
#include "app/helpdialog.h"
#include "app/licencedialog.h"
#include "app/resources.h"
#include "app/windowsettings.h"
#include "app/zoomableview.h"
#include "files/pathtext.h"
#include "files/systemreason.h"
#include "gamefile/filefacts.h"
#include "qt/imageview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cerrno>

#include <sys/stat.h>

namespace {
// A file name for the title: as it is, or escaped when it holds bytes that
// are not valid UTF-8 (see argumentText).
QString shownName(const QString &name)
{
    const QByteArray bytes = argumentBytes(name);
    return QString::fromUtf8(bytes) == name ? name : displayPath(bytes);
}
// The file as the details panel names it, looked up by its exact bytes.
ShownFile shownFile(const QString &path)
{
    ShownFile file;
    struct stat info;
    if (::stat(argumentBytes(path).constData(), &info) != 0)
        return file;
    file.name = shownName(QFileInfo(path).fileName());
    file.size = qint64(info.st_size);
    file.modified = QDateTime::fromSecsSinceEpoch(qint64(info.st_mtim.tv_sec));
    return file;
}
} // namespace

Orvindel::Orvindel()
    : QMainWindow(), aboutDialog(nullptr), licenceDialog(nullptr), helpDialog(nullptr),
      imageLabel(nullptr), currentImage(nullptr), thread(nullptr), reloading(false)
{
    initResources();
    appName = QStringLiteral("Orvindel");
    fileName = QDir::homePath();

    // The label, the view around it and the panel come before the actions,
    // which act on them. The panel starts hidden; restoreSettings() opens it
    // when the user left it open.
    imageLabel = new QLabel;
    imageLabel->setMinimumSize(320, 320);
    imageLabel->setAlignment(Qt::AlignCenter);
    zoomView = new ZoomableView(imageLabel);
    detailsPanel = new DetailsPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, detailsPanel);
    detailsPanel->hide();

    createActions();
    createMenus();

    statusBar()->showMessage(QStringLiteral(" "));
    placeLabel = new QLabel;
    statusBar()->addPermanentWidget(placeLabel);
    setCentralWidget(zoomView);
    updateTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));

    follower = new FileFollower(this);
    neighbours = new FolderNeighbours(this);
    // A held Page Down repeats some 30 times a second: each step moves the
    // title at once, and only the file where the steps rest is loaded.
    stepRest = new QTimer(this);
    stepRest->setSingleShot(true);
    stepRest->setInterval(stepRestMilliseconds);
    connect(stepRest, &QTimer::timeout, this, &Orvindel::loadWhereStepsRest);
    connect(follower, &FileFollower::changed, this, &Orvindel::reload);
    // Said at once, and again with the result of the load under way, which
    // would otherwise replace it.
    connect(follower, &FileFollower::stopped, this,
            [this](const QString &path, const QString &reason) {
                followProblem = reason;
                statusBar()->showMessage(tr("No longer following %1: %2")
                                             .arg(shownName(QFileInfo(path).fileName()), reason));
            });
    auto *drop = new FileDrop(this);
    connect(drop, &FileDrop::fileDropped, this, &Orvindel::loadFile);
    restoreSettings();

    // The first argument after the program name, if it names something that
    // exists, is loaded at once; a missing one is said in the status bar.
    // The name is taken by its exact bytes, valid UTF-8 or not.
    const QString argument = startupArgument();
    struct stat info;
    if (!argument.isEmpty()) {
        const int found = ::stat(argumentBytes(argument).constData(), &info);
        const int error = errno;
        if (found == 0) {
            loadFile(argument);
        } else {
            const QString reason = systemReason(error);
            statusBar()->showMessage(
                tr("Cannot open %1: %2").arg(shownName(QFileInfo(argument).fileName()), reason));
        }
    }
    updatePlace();
}

Orvindel::~Orvindel()
{
    saveSettings();

    // A load still running must not deliver its result to a destroyed window.
    // Every pending result is now stale: wait for the workers, then let their
    // queued signals arrive, so that each image is deleted and each worker is
    // deleted by its own finished().
    // A running load is asked to stop first; the job looks for that between
    // items and between blocks of decoding, so the wait is short.
    if (!workers.isEmpty()) {
        thread = nullptr;
        for (Caesar3Thread *worker : std::as_const(workers))
            worker->requestInterruption();
        for (Caesar3Thread *worker : std::as_const(workers))
            worker->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }

    delete currentImage;
    delete aboutDialog;
    delete licenceDialog;
    delete helpDialog;
}

void Orvindel::createActions()
{
    openAct = new QAction(tr("&Open file..."), this);
    openAct->setShortcut(QKeySequence(tr("Ctrl+O")));
    openAct->setStatusTip(tr("Open a Caesar 3 scenario or saved game"));
    connect(openAct, &QAction::triggered, this, &Orvindel::open);

    saveAct = new QAction(tr("&Save image..."), this);
    saveAct->setShortcut(QKeySequence(tr("Ctrl+S")));
    saveAct->setStatusTip(tr("Save minimap as PNG image"));
    saveAct->setEnabled(false);
    connect(saveAct, &QAction::triggered, this, &Orvindel::save);

    exitAct = new QAction(tr("E&xit"), this);
    // The desktop's Quit; platforms that bind none (offscreen) get Ctrl+Q.
    const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    exitAct->setShortcuts(quit.isEmpty() ? QList<QKeySequence>{QKeySequence(tr("Ctrl+Q"))} : quit);
    exitAct->setStatusTip(tr("Quit program"));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    helpAct = new QAction(tr("&Help"), this);
    helpAct->setShortcut(QKeySequence(tr("F1")));
    helpAct->setStatusTip(tr("Show help file"));
    connect(helpAct, &QAction::triggered, this, &Orvindel::help);

    licenceAct = new QAction(tr("&Licence"), this);
    licenceAct->setStatusTip(tr("Show licence"));
    connect(licenceAct, &QAction::triggered, this, &Orvindel::licence);

    aboutAct = new QAction(tr("&About Orvindel"), this);
    aboutAct->setStatusTip(tr("About Orvindel"));
    connect(aboutAct, &QAction::triggered, this, &Orvindel::about);

    exportAct = new QAction(tr("&Export at Shown Zoom..."), this);
    exportAct->setStatusTip(tr("Save the minimap as PNG image at the zoom it is shown"));
    exportAct->setEnabled(false);
    connect(exportAct, &QAction::triggered, this, &Orvindel::exportShownZoom);

    shortcutsAct = new QAction(tr("&Keyboard Shortcuts"), this);
    shortcutsAct->setStatusTip(tr("List the keys of the window"));
    connect(shortcutsAct, &QAction::triggered, this, &Orvindel::keyboardShortcuts);

    copyAct = new QAction(tr("&Copy"), this);
    copyAct->setShortcut(QKeySequence::Copy);
    copyAct->setStatusTip(tr("Copy the minimap to the clipboard as shown"));
    copyAct->setEnabled(false);
    connect(copyAct, &QAction::triggered, this, &Orvindel::copy);

    // The zoom actions go straight to the view, which knows the steps.
    zoomInAct = new QAction(tr("Zoom &In"), this);
    zoomInAct->setShortcut(QKeySequence::ZoomIn);
    zoomInAct->setStatusTip(tr("Show the minimap one step larger"));
    connect(zoomInAct, &QAction::triggered, zoomView, &ZoomableView::zoomIn);

    zoomOutAct = new QAction(tr("Zoom &Out"), this);
    zoomOutAct->setShortcut(QKeySequence::ZoomOut);
    zoomOutAct->setStatusTip(tr("Show the minimap one step smaller"));
    connect(zoomOutAct, &QAction::triggered, zoomView, &ZoomableView::zoomOut);

    actualSizeAct = new QAction(tr("&Actual Size"), this);
    actualSizeAct->setShortcut(QKeySequence(tr("Ctrl+0")));
    actualSizeAct->setStatusTip(tr("Show the minimap one image pixel per screen pixel"));
    connect(actualSizeAct, &QAction::triggered, zoomView, &ZoomableView::actualSize);

    // A mode: every picture is fitted until an explicit step leaves it.
    fitAct = new QAction(tr("&Fit to Window"), this);
    fitAct->setShortcut(QKeySequence(tr("Ctrl+F")));
    fitAct->setStatusTip(tr("Show every minimap as large as the window holds"));
    fitAct->setCheckable(true);
    connect(fitAct, &QAction::toggled, zoomView, &ZoomableView::setFitMode);
    connect(zoomView, &ZoomableView::fitModeChanged, fitAct, &QAction::setChecked);
    // At either end of the steps the action that would pass it is disabled.
    connect(zoomView, &ZoomableView::zoomChanged, this, &Orvindel::updateZoomActions);

    detailsAct = detailsPanel->toggleViewAction();
    detailsAct->setText(tr("&Details"));
    detailsAct->setShortcut(QKeySequence(tr("Ctrl+I")));
    detailsAct->setStatusTip(tr("Show what the file says about itself"));

    nextAct = new QAction(tr("&Next File"), this);
    nextAct->setShortcuts({QKeySequence(tr("PgDown")), QKeySequence(tr("Space"))});
    nextAct->setStatusTip(tr("Open the next Caesar 3 file in the folder"));
    connect(nextAct, &QAction::triggered, this, &Orvindel::nextFile);

    previousAct = new QAction(tr("&Previous File"), this);
    previousAct->setShortcuts({QKeySequence(tr("PgUp")), QKeySequence(tr("Backspace"))});
    previousAct->setStatusTip(tr("Open the previous Caesar 3 file in the folder"));
    connect(previousAct, &QAction::triggered, this, &Orvindel::previousFile);

    firstAct = new QAction(tr("F&irst File"), this);
    firstAct->setShortcut(QKeySequence(tr("Home")));
    firstAct->setStatusTip(tr("Open the first Caesar 3 file in the folder"));
    connect(firstAct, &QAction::triggered, this, &Orvindel::firstFile);

    lastAct = new QAction(tr("&Last File"), this);
    lastAct->setShortcut(QKeySequence(tr("End")));
    lastAct->setStatusTip(tr("Open the last Caesar 3 file in the folder"));
    connect(lastAct, &QAction::triggered, this, &Orvindel::lastFile);

    fullScreenAct = new QAction(tr("F&ull Screen"), this);
    fullScreenAct->setShortcut(QKeySequence(tr("F11")));
    fullScreenAct->setStatusTip(tr("Show the window on the whole screen"));
    fullScreenAct->setCheckable(true);
    connect(fullScreenAct, &QAction::toggled, this, &Orvindel::setFullScreen);
    // Esc leaves full screen and does nothing else.
    auto *leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(leaveFullScreen, &QShortcut::activated, this, [this] { setFullScreen(false); });

    // Zoom changes move the status bar's zoom.
    connect(zoomView, &ZoomableView::zoomChanged, this, &Orvindel::updatePlace);
}

void Orvindel::createMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(openAct);
    recentMenu = fileMenu->addMenu(tr("Open &Recent"));
    connect(recentMenu, &QMenu::aboutToShow, this, &Orvindel::fillRecentMenu);
    fileMenu->addAction(saveAct);
    fileMenu->addAction(exportAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    QMenu *editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->addAction(copyAct);

    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(zoomInAct);
    viewMenu->addAction(zoomOutAct);
    viewMenu->addAction(actualSizeAct);
    viewMenu->addAction(fitAct);
    viewMenu->addSeparator();
    viewMenu->addAction(detailsAct);
    viewMenu->addSeparator();
    viewMenu->addAction(nextAct);
    viewMenu->addAction(previousAct);
    viewMenu->addAction(firstAct);
    viewMenu->addAction(lastAct);
    viewMenu->addSeparator();
    viewMenu->addAction(fullScreenAct);

    // The toolbar is remembered with the docks, by its object name.
    QToolBar *toolBar = addToolBar(tr("Toolbar"));
    toolBar->setObjectName(QStringLiteral("toolbar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addAction(openAct);
    toolBar->addAction(saveAct);
    toolBar->addAction(copyAct);
    toolBar->addAction(zoomInAct);
    toolBar->addAction(zoomOutAct);
    toolBar->addAction(fitAct);
    toolBar->addAction(detailsAct);
    toolBarAct = toolBar->toggleViewAction();
    toolBarAct->setText(tr("&Toolbar"));
    toolBarAct->setStatusTip(tr("Show or hide the toolbar"));
    viewMenu->addAction(toolBarAct);

    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(helpAct);
    helpMenu->addAction(shortcutsAct);
    helpMenu->addSeparator();
    helpMenu->addAction(licenceAct);
    helpMenu->addAction(aboutAct);
}

void Orvindel::loadFile(const QString &path)
{
    showLoading(path);
    startWorker(path);
}

void Orvindel::showLoading(const QString &path)
{
    stepRest->stop();
    fileName = path;
    zoomView->showText(tr("Loading file..."));
    saveAct->setEnabled(false);
    copyAct->setEnabled(false);
    exportAct->setEnabled(false);
    delete currentImage;
    currentImage = nullptr;
    detailsPanel->clear();
    followProblem.clear();
    follower->follow(path);
    reloading = false;
    updatePlace();
}

// The game saved the file on show again: read it once more, keeping the
// picture (and its zoom and scroll position) until the new one is there.
void Orvindel::reload(const QString &path)
{
    if (path != fileName || stepRest->isActive())
        return;
    startWorker(path);
    reloading = true;
}

void Orvindel::startWorker(const QString &path)
{
    stopLoads();
    thread = new Caesar3Thread(path);
    workers.append(thread);
    loadedFacts = FileFacts();
    connect(thread, &Caesar3Thread::factsRead, this, &Orvindel::handleFacts);
    connect(thread, &Caesar3Thread::imageDone, this, &Orvindel::handleImage);
    connect(thread, &Caesar3Thread::error, this, &Orvindel::handleError);
    connect(thread, &QThread::finished, this, &Orvindel::threadFinished);
    thread->start();
}

// A load still running is not waited for: it becomes stale and is asked to
// stop (the job looks between items and between blocks of decoding, so it ends
// soon), its result is dropped when it arrives, and its finished() deletes it.
void Orvindel::stopLoads()
{
    for (Caesar3Thread *worker : std::as_const(workers))
        worker->requestInterruption();
}

void Orvindel::open()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Caesar 3 file"), fileName,
        tr("Caesar 3 game files (*.sav *.map *.svx *.mapx);;Caesar 3 scenarios (*.map *.mapx);;"
           "Caesar 3 saved games (*.sav *.svx)"));
    if (!path.isEmpty())
        loadFile(path);
}

void Orvindel::help()
{
    if (!helpDialog) {
        const QString text =
            tr("Orvindel is a small program to create minimaps from scenarios and saved games, "
               "exactly like the in-game minimap.\n"
               "\n"
               "To load a file, use the File -> Open dialog. The location for Caesar 3 "
               "scenarios and saved game is the folder where you installed the game. If you "
               "did a default installation this is:\n"
               "C:\\Sierra\\Caesar3\n"
               "\n"
               "Once you have selected a file, the minimap for that file will appear after a "
               "short while.\n"
               "\n"
               "You can then save the minimap as a PNG image using File -> Save. The image is "
               "saved in 256-colour format to make the file as small as possible.\n"
               "\n"
               "Orvindel only reads saved games from the Windows version of C3. Mac saved "
               "games are not supported.");
        helpDialog = new HelpDialog(this, appName, text, 280);
    }
    helpDialog->show();
}

void Orvindel::licence()
{
    if (!licenceDialog)
        licenceDialog = new LicenceDialog(this, appName, true);
    licenceDialog->show();
}

void Orvindel::about()
{
    if (!aboutDialog) {
        const QString credits = tr("Copyright (C) 2007, 2008 the Orvindel developers "
                                   "&lt;developers@orvindel.net&gt;");
        const QString description =
            tr("Create minimap images from Caesar 3 saved games and scenario files.\n"
               "\n"
               "\n"
               "\n"
               "\n"
               "\n");
        aboutDialog = new AboutDialog(this, appName, QStringLiteral("1.2 (2008-01-16)"), credits,
                                      description);
    }
    aboutDialog->exec();
}

// Results count only when they come from the worker of the newest load (or,
// with no load running, from a direct call); anything else is stale.
void Orvindel::handleImage(IndexedImage *image)
{
    if (!image || sender() != thread) {
        delete image;
        return;
    }
    if (image != currentImage)
        delete currentImage;
    currentImage = image;
    // The view shows the image's own pixels; it is replaced (by the next
    // picture or a text) before the image is deleted.
    const QImage shown = imageView(*currentImage);
    if (sizeToPicture) {
        sizeToPicture = false;
        sizeFor(shown);
    }
    zoomView->showImage(shown);
    saveAct->setEnabled(true);
    copyAct->setEnabled(true);
    exportAct->setEnabled(true);
    updateTitle(fileName);
    if (thread)
        detailsPanel->showFacts(thread->mapFacts(), loadedFacts, shownFile(fileName));
    else
        detailsPanel->clear();
    rememberRecent(fileName);
    const QString done = reloading ? tr("Reloaded") : tr("Done");
    if (followProblem.isEmpty())
        statusBar()->showMessage(done);
    else
        statusBar()->showMessage(
            tr("%1, but the file's next saves are not followed: %2").arg(done, followProblem));
}

void Orvindel::handleError()
{
    if (sender() != thread)
        return;
    // A failed reload keeps the last good picture: the game may be half-way
    // through its next save, and the one after will be read again.
    if (reloading && currentImage) {
        const QString reason = thread->failureReason();
        statusBar()->showMessage(
            tr("Reload failed, showing the last good picture: %1")
                .arg(reason.isEmpty() ? tr("the file could not be read") : reason));
        return;
    }
    updateTitle(QString());
    detailsPanel->clear();
    zoomView->showText(tr("(Error loading file)"));
    // The box of old, with the file's name and the reason below its text.
    const QString reason = thread->failureReason();
    QMessageBox box(QMessageBox::Critical, tr("Error loading file"),
                    tr("The file you selected could not be loaded.\n"
                       "Make sure it is a valid Caesar 3 saved game or scenario."),
                    QMessageBox::Ok, this);
    box.setInformativeText(
        tr("%1: %2").arg(shownName(QFileInfo(fileName).fileName()),
                         reason.isEmpty() ? tr("the file could not be read") : reason));
    box.exec();
}

// Deletes the worker whose finished() this is, and no other. finished() is
// emitted from the worker's last steps, so wait for the thread to end first.
void Orvindel::threadFinished()
{
    auto *worker = qobject_cast<Caesar3Thread *>(sender());
    if (!worker || !workers.removeOne(worker))
        return;
    if (worker == thread)
        thread = nullptr;
    worker->wait();
    delete worker;
}

// The facts come just before the picture, from the same worker; they are shown
// with it.
void Orvindel::handleFacts(const FileFacts &facts)
{
    if (sender() == thread)
        loadedFacts = facts;
}

void Orvindel::copy()
{
    if (!currentImage)
        return;
    QGuiApplication::clipboard()->setImage(zoomView->zoomedImage());
    statusBar()->showMessage(tr("Minimap copied"));
}

void Orvindel::nextFile()
{
    stepTo(neighbours->next(fileName), tr("This is the last Caesar 3 file in the folder"));
}

void Orvindel::previousFile()
{
    stepTo(neighbours->previous(fileName), tr("This is the first Caesar 3 file in the folder"));
}

// The window is at the new file at once: its name in the title, the picture
// of the file left behind gone and its load asked to stop. The load itself
// waits until no step has come for a moment.
void Orvindel::stepTo(const QString &path, const QString &atEnd)
{
    if (path.isEmpty()) {
        statusBar()->showMessage(atEnd);
        return;
    }
    showLoading(path);
    updateTitle(path);
    stopLoads();
    thread = nullptr;
    stepRest->start();
}

// Every key of the window, from its actions (so that the list cannot drift
// from them) and the few keys that are no action's.
void Orvindel::keyboardShortcuts()
{
    if (!shortcutsDialog) {
        QList<QPair<QString, QString>> rows;
        const QList<QAction *> keyed = {openAct,       saveAct,       copyAct,  zoomInAct,
                                        zoomOutAct,    actualSizeAct, fitAct,   detailsAct,
                                        nextAct,       previousAct,   firstAct, lastAct,
                                        fullScreenAct, helpAct,       exitAct};
        for (QAction *action : keyed) {
            QStringList keys;
            for (const QKeySequence &key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            rows.append(
                {keys.join(QStringLiteral(", ")),
                 QString(action->text()).remove(QLatin1Char('&')).remove(QStringLiteral("..."))});
        }
        rows.append({tr("Ctrl+wheel"), tr("Zoom in or out")});
        rows.append({tr("Esc"), tr("Leave full screen")});
        rows.append({tr("Arrow keys, dragging"), tr("Scroll the minimap")});

        shortcutsDialog = new QDialog(this);
        shortcutsDialog->setWindowTitle(tr("Keyboard Shortcuts"));
        auto *table = new QTableWidget(int(rows.size()), 2, shortcutsDialog);
        table->setHorizontalHeaderLabels({tr("Key"), tr("What it does")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int row = 0; row < rows.size(); ++row) {
            table->setItem(row, 0, new QTableWidgetItem(rows.at(row).first));
            table->setItem(row, 1, new QTableWidgetItem(rows.at(row).second));
        }
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        auto *close = new QPushButton(tr("OK"), shortcutsDialog);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, shortcutsDialog, &QDialog::close);
        auto *layout = new QVBoxLayout(shortcutsDialog);
        layout->addWidget(table);
        layout->addWidget(close, 0, Qt::AlignHCenter);
        shortcutsDialog->resize(table->horizontalHeader()->length() + 60,
                                qMin(600, table->verticalHeader()->length() + 120));
    }
    shortcutsDialog->show();
}

void Orvindel::firstFile()
{
    const QString path = neighbours->first(fileName);
    if (path == fileName)
        statusBar()->showMessage(tr("This is the first Caesar 3 file in the folder"));
    else
        stepTo(path, tr("There is no Caesar 3 file in the folder"));
}

void Orvindel::lastFile()
{
    const QString path = neighbours->last(fileName);
    if (path == fileName)
        statusBar()->showMessage(tr("This is the last Caesar 3 file in the folder"));
    else
        stepTo(path, tr("There is no Caesar 3 file in the folder"));
}

void Orvindel::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on)
        showFullScreen();
    else
        showNormal();
    fullScreenAct->setChecked(on);
}

void Orvindel::sizeFor(const QImage &picture)
{
    if (picture.isNull() || isFullScreen() || isMaximized())
        return;
    const QScreen *shown = screen();
    if (!shown)
        return;
    const QSize room = shown->availableGeometry().size() * 3 / 4;
    const qreal ratio = devicePixelRatioF();
    const QSize natural = (QSizeF(picture.size()) / ratio).toSize().expandedTo(QSize(1, 1));
    const int step = qBound(ZoomableView::minimumZoom,
                            qMin(room.width() / natural.width(), room.height() / natural.height()),
                            ZoomableView::maximumZoom);
    // The window around the view stays as it is; the view grows to the picture.
    const QSize view = zoomView->maximumViewportSize();
    const QSize wanted = size() + (natural * step - view).expandedTo(QSize(0, 0));
    resize(wanted.boundedTo(shown->availableGeometry().size()).expandedTo(size()));
}

void Orvindel::updatePlace()
{
    const QString zoom = tr("%1×").arg(zoomView->zoom());
    // Before any file, fileName is a folder; it has no place of its own.
    const FolderNeighbours::Position position = fileName.isEmpty() || fileName == QDir::homePath()
                                                    ? FolderNeighbours::Position()
                                                    : neighbours->position(fileName);
    if (position.place > 0)
        placeLabel->setText(
            tr("%1 · %2 of %3")
                .arg(zoom, QLocale().toString(position.place), QLocale().toString(position.count)));
    else
        placeLabel->setText(zoom);
}

void Orvindel::rememberRecent(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recentFiles.removeAll(absolute);
    recentFiles.prepend(absolute);
    while (recentFiles.size() > maximumRecent)
        recentFiles.removeLast();
}

// Names that no longer exist are left out.
void Orvindel::fillRecentMenu()
{
    recentMenu->clear();
    for (const QString &path : std::as_const(recentFiles)) {
        struct stat info;
        if (::stat(argumentBytes(path).constData(), &info) != 0)
            continue;
        QAction *entry = recentMenu->addAction(shownName(QFileInfo(path).fileName()));
        entry->setStatusTip(shownName(path));
        connect(entry, &QAction::triggered, this, [this, path] { loadFile(path); });
    }
    if (recentMenu->isEmpty())
        recentMenu->addAction(tr("No recent files"))->setEnabled(false);
}

void Orvindel::loadWhereStepsRest()
{
    startWorker(fileName);
}

void Orvindel::updateZoomActions(int zoom)
{
    zoomInAct->setEnabled(zoom < ZoomableView::maximumZoom);
    zoomOutAct->setEnabled(zoom > ZoomableView::minimumZoom);
}

void Orvindel::restoreSettings()
{
    const WindowSettings settings = WindowSettings::load();
    if (!settings.geometry.isEmpty())
        restoreGeometry(settings.geometry);
    else
        sizeToPicture = true;
    if (!settings.dockState.isEmpty())
        restoreState(settings.dockState);
    detailsPanel->setVisible(settings.detailsShown);
    zoomView->setZoom(settings.zoom);
    zoomView->setFitMode(settings.fitMode);
    fitAct->setChecked(zoomView->fitsToWindow());
    updateZoomActions(zoomView->zoom());
    recentFiles = settings.recentFiles.mid(0, maximumRecent);
    if (!settings.lastFolder.isEmpty() && QFileInfo(settings.lastFolder).isDir())
        fileName = settings.lastFolder;
}

void Orvindel::saveSettings() const
{
    WindowSettings settings;
    settings.geometry = saveGeometry();
    settings.dockState = saveState();
    settings.zoom = zoomView->zoom();
    settings.fitMode = zoomView->fitsToWindow();
    settings.recentFiles = recentFiles;
    settings.detailsShown = !detailsPanel->isHidden();
    const QFileInfo last(fileName);
    settings.lastFolder = last.isDir() ? last.absoluteFilePath() : last.absolutePath();
    settings.save();
}

void Orvindel::updateTitle(const QString &path)
{
    if (path.isEmpty())
        setWindowTitle(appName);
    else
        setWindowTitle(shownName(QFileInfo(path).fileName()) + QStringLiteral(" - ") + appName);
}
