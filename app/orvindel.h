#ifndef ORVINDEL_APP_ORVINDEL_H
#define ORVINDEL_APP_ORVINDEL_H

#include "render/indexedimage.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class AboutDialog;
class Caesar3Thread;
class HelpDialog;
class LicenceDialog;
class QAction;
class QLabel;

// The main window: loads a game file on a worker thread, shows its minimap at
// natural size and saves it as PNG; the Help menu opens the three dialogs.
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

private:
    void createActions();
    void createMenus();
    void loadFile(const QString &path);
    void updateTitle(const QString &path);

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

    // Every worker not yet deleted, the current one included. A new load does
    // not wait for the previous one, so older workers may still be running; each
    // is deleted when its own finished() arrives, and the window waits for all
    // of them before it goes.
    QList<Caesar3Thread *> workers;
};

#endif
