#ifndef ORVINDEL_GAMEFILE_FILEFACTS_H
#define ORVINDEL_GAMEFILE_FILEFACTS_H

#include <QString>
#include <QtGlobal>

#include <optional>

// What a game file says about itself beyond its minimap: the scenario block that
// every file carries and, in a saved game, the state of the city. Texts are
// already decoded from the game's 8-bit code page.

// The goals that win the scenario; a goal that does not apply is empty.
struct WinCriteria
{
    std::optional<qint32> culture;    // rating 0 to 100
    std::optional<qint32> prosperity; // rating 0 to 100
    std::optional<qint32> peace;      // rating 0 to 100
    std::optional<qint32> favour;     // rating 0 to 100
    std::optional<qint32> population; // citizens
    std::optional<qint32> timeLimitYears;
    std::optional<qint32> survivalYears;
};

struct ScenarioFacts
{
    QString briefDescription;       // the one-line subtitle the game shows for the map
    qint32 startYear = 0;           // negative: BC
    qint32 initialFunds = 0;        // denarii
    bool romeSuppliesWheat = false; // Rome sends wheat to the city
    // Requests from Rome and invasions that are scheduled; empty when the file
    // keeps them where they are not read.
    std::optional<int> requests = 0;
    std::optional<int> invasions = 0;
    WinCriteria winCriteria;
    qint32 rank = -1; // 0 Citizen to 10 Caesar; any other value has no name
};

struct CityRatings
{
    qint32 culture = 0;
    qint32 prosperity = 0;
    qint32 peace = 0;
    qint32 favour = 0;
};

struct CityFacts
{
    QString playerName;   // the governor
    QString scenarioName; // the map's name for a custom map, "map9"-like for the campaign
    // False where the file keeps the name where it is not read (the open
    // engines' newer saved games, far after their scenario block); the name is
    // empty then.
    bool scenarioNamePlaced = true;
    qint32 year = 0;  // negative: BC
    qint32 month = 1; // 1 (January) to 12
    qint32 day = 0;   // the game's own day within the month
    qint32 population = 0;
    qint32 treasury = 0; // denarii; negative is debt
    qint32 taxRate = 0;  // percent
    CityRatings ratings;
};

struct FileFacts
{
    bool hasScenario = false; // `scenario` was read
    ScenarioFacts scenario;
    bool hasCity = false; // `city` was read (saved games only)
    CityFacts city;
    QString error; // why some of the facts could not be read; empty when all were
};

#endif
