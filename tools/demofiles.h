#ifndef ORVINDEL_TOOLS_DEMOFILES_H
#define ORVINDEL_TOOLS_DEMOFILES_H

#include <QByteArray>
#include <QString>

class DemoIsland;

// The island as a scenario: every item plainly at its fixed offset.
QByteArray scenarioFile(const DemoIsland &island, int climate);

// The island as a saved game: the items one after the other, the grids and tables
// as DCL implode chunks. Returns an empty array and sets why when a chunk cannot be
// compressed.
QByteArray savedGameFile(const DemoIsland &island, int climate, QString &why);

#endif
