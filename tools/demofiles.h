#ifndef ORVINDEL_TOOLS_DEMOFILES_H
#define ORVINDEL_TOOLS_DEMOFILES_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class DemoIsland;

// The island as a scenario: every item plainly at its fixed offset.
QByteArray scenarioFile(const DemoIsland &island, int climate);

// The island as a saved game: the items one after the other, the grids and tables
// as DCL implode chunks. Returns an empty array and sets why when a chunk cannot be
// compressed.
QByteArray savedGameFile(const DemoIsland &island, int climate, QString &why);

// What a saved game says about its city and scenario beyond the map.
struct DemoCity
{
    QByteArray scenarioName; // the map's file name without .map
    QByteArray playerName;
    QByteArray briefDescription;
    qint16 startYear = 0; // negative: BC
    qint32 year = 0;      // the game's date: negative years are BC,
    qint32 month = 0;     // months 0 (January) to 11,
    qint32 day = 0;       // days as the game counts them within a month
    qint32 population = 0;
    qint32 treasury = 0;
    qint32 taxRate = 0;
    qint32 ratings[4] = {}; // culture, prosperity, peace, favour
};

// The island as a saved game with every item of the game's own files in its
// place and size, so that the city's date, name and state can be read from it
// as from a real save. Empty with why set when a chunk cannot be compressed.
QByteArray citySavedGameFile(const DemoIsland &island, int climate, const DemoCity &city,
                             QString &why);

#endif
