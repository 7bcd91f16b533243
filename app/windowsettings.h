#ifndef ORVINDEL_APP_WINDOWSETTINGS_H
#define ORVINDEL_APP_WINDOWSETTINGS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the window remembers between runs, kept with QSettings under
// "Orvindel/Orvindel" (on Linux ~/.config/Orvindel/Orvindel.conf). The keys are
// listed in README.md.
struct WindowSettings
{
    QByteArray geometry;       // window/geometry: size and place
    QByteArray dockState;      // window/docks: where the details panel sits
    int zoom = 1;              // view/zoom
    bool fitMode = true;       // view/fit: Fit to Window is on
    bool detailsShown = false; // view/details: the panel is open
    QString lastFolder;        // files/lastFolder: the folder of the last file opened
    QStringList recentFiles;   // files/recent: the files last shown, newest first

    // What was stored, with the defaults above for anything missing or unusable.
    static WindowSettings load();
    void save() const;
};

#endif
