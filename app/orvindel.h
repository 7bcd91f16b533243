#ifndef ORVINDEL_APP_ORVINDEL_H
#define ORVINDEL_APP_ORVINDEL_H

#include "gamefile/filefacts.h"
#include "render/indexedimage.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class AboutDialog;
class Caesar3Thread;
class DetailsPanel;
class FileFollower;
class FolderNeighbours;
class HelpDialog;
class LicenceDialog;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QTimer;
class ZoomableView;

// The main window: loads a game file on a worker thread, shows its minimap
// (zoomed by whole steps, with the file's details beside it) and saves it as
// PNG. It reloads the file when the game saves it again, steps through the
// folder's game files, copies the picture and opens files dropped on it. The
// Help menu opens the three dialogs.
class Orvindel : public QMainWindow
{
    Q_OBJECT

public:
    Orvindel();
    ~Orvindel() override;

private slots:
    void open();
    void save();
    void help();
    void licence();
    void about();
    void handleImage(IndexedImage *image);
    void handleError();
    void threadFinished();
    void handleFacts(const FileFacts &facts);
    void copy();
    void nextFile();
    void previousFile();
    void reload(const QString &path);
    void updateZoomActions(int zoom);
    void firstFile();
    void lastFile();
    void setFullScreen(bool on);
    void exportShownZoom();
    void keyboardShortcuts();

private:
    // How long the steps through a folder rest before their file is loaded.
    static constexpr int stepRestMilliseconds = 150;

    void createActions();
    void createMenus();
    void loadFile(const QString &path);
    // Everything of loading `path` but the worker: the window shows that it
    // loads the file and follows it.
    void showLoading(const QString &path);
    void updateTitle(const QString &path);
    // Starts a worker for the path; its result is the one that counts.
    void startWorker(const QString &path);
    // Asks every load still running to stop; their results are stale.
    void stopLoads();
    // Moves to `path` at once and loads it once the steps rest, or says
    // `atEnd` in the status bar when `path` is empty.
    void stepTo(const QString &path, const QString &atEnd);
    void loadWhereStepsRest();
    // The permanent part of the status bar: "4× · 3 of 59".
    void updatePlace();
    // Grows the window so that the view shows `picture` at the largest whole
    // step that fits three quarters of the screen.
    void sizeFor(const QImage &picture);
    // Puts `path` at the top of File > Open Recent.
    void rememberRecent(const QString &path);
    void fillRecentMenu();
    void restoreSettings();
    void saveSettings() const;

    QAction *openAct;
    QAction *saveAct; // enabled exactly while an image is held
    QAction *exitAct;
    QAction *helpAct;
    QAction *licenceAct;
    QAction *aboutAct;
    AboutDialog *aboutDialog;     // created on first use, then kept
    LicenceDialog *licenceDialog; // created on first use, then kept
    HelpDialog *helpDialog;       // created on first use, then kept
    QLabel *imageLabel;           // the central widget: the minimap or a one-line text
    IndexedImage *currentImage;   // the minimap on display, owned; null when none
    QString fileName;             // the path last handed to a load (at first the home folder)
    QString appName;
    Caesar3Thread *thread; // the worker of the newest load; null when none runs

    // Every worker not yet deleted, the current one included. A new load asks
    // the previous ones to stop but does not wait for them, so older workers may
    // still be ending; each is deleted when its own finished() arrives, and the
    // window waits for all of them before it goes.
    QList<Caesar3Thread *> workers;

    QAction *copyAct; // Edit -> Copy; enabled exactly while an image is held
    QAction *zoomInAct;
    QAction *zoomOutAct;
    QAction *actualSizeAct;
    QAction *fitAct;
    QAction *detailsAct; // shows and hides the details panel
    QAction *nextAct;
    QAction *previousAct;
    ZoomableView *zoomView; // the central widget: a scroll area around imageLabel
    DetailsPanel *detailsPanel;
    FileFollower *follower;       // watches fileName for the game's next save
    FolderNeighbours *neighbours; // the game files beside fileName, for stepping
    QTimer *stepRest;             // runs from the newest step; then its file is loaded
    bool reloading;               // the newest load re-reads the file on show
    FileFacts loadedFacts;        // what the newest load's file says about itself
    QString followProblem;        // why fileName is not followed; empty while it is

    QAction *firstAct;
    QAction *lastAct;
    QAction *fullScreenAct;     // checked while the window fills the screen
    QAction *toolBarAct;        // shows and hides the toolbar
    QMenu *recentMenu;          // File -> Open Recent, filled each time it opens
    QLabel *placeLabel;         // the status bar's permanent part
    QStringList recentFiles;    // newest first, at most maximumRecent
    bool sizeToPicture = false; // no size was remembered: the first picture sets it
    QAction *exportAct;         // File -> Export at Shown Zoom; enabled while an image is held
    QAction *shortcutsAct;      // Help -> Keyboard Shortcuts
    QDialog *shortcutsDialog = nullptr; // created on first use, then kept
    static constexpr int maximumRecent = 10;
};

#endif
