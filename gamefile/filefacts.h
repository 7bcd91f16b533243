#ifndef ORVINDEL_GAMEFILE_FILEFACTS_H
#define ORVINDEL_GAMEFILE_FILEFACTS_H

#include <cstdint>
#include <optional>
#include <string>

// What a game file says about itself beyond its minimap: the scenario block that
// every file carries and, in a saved game, the state of the city. Texts from the
// file are its bytes as stored, up to the first NUL, in the code page that
// FileFacts::textEncoding names; the faces decode them.

// The game's own code page for the western European editions.
constexpr char defaultTextEncoding[] = "windows-1252";

// The goals that win the scenario; a goal that does not apply is empty.
struct WinCriteria
{
    std::optional<std::int32_t> culture;    // rating 0 to 100
    std::optional<std::int32_t> prosperity; // rating 0 to 100
    std::optional<std::int32_t> peace;      // rating 0 to 100
    std::optional<std::int32_t> favour;     // rating 0 to 100
    std::optional<std::int32_t> population; // citizens
    std::optional<std::int32_t> timeLimitYears;
    std::optional<std::int32_t> survivalYears;
};

struct ScenarioFacts
{
    std::string briefDescription;   // the one-line subtitle the game shows for the map
    std::int32_t startYear = 0;     // negative: BC
    std::int32_t initialFunds = 0;  // denarii
    bool romeSuppliesWheat = false; // Rome sends wheat to the city
    // Requests from Rome and invasions that are scheduled; empty when the file
    // keeps them where they are not read.
    std::optional<int> requests = 0;
    std::optional<int> invasions = 0;
    WinCriteria winCriteria;
    std::int32_t rank = -1; // 0 Citizen to 10 Caesar; any other value has no name
};

struct CityRatings
{
    std::int32_t culture = 0;
    std::int32_t prosperity = 0;
    std::int32_t peace = 0;
    std::int32_t favour = 0;
};

struct CityFacts
{
    std::string playerName;   // the governor
    std::string scenarioName; // the map's name for a custom map, "map9"-like for the campaign
    // False where the file keeps the name where it is not read (the open
    // engines' newer saved games, far after their scenario block); the name is
    // empty then.
    bool scenarioNamePlaced = true;
    std::int32_t year = 0;  // negative: BC
    std::int32_t month = 1; // 1 (January) to 12
    std::int32_t day = 0;   // the game's own day within the month
    std::int32_t population = 0;
    std::int32_t treasury = 0; // denarii; negative is debt
    std::int32_t taxRate = 0;  // percent
    CityRatings ratings;
};

struct FileFacts
{
    bool hasScenario = false; // `scenario` was read
    ScenarioFacts scenario;
    bool hasCity = false; // `city` was read (saved games only)
    CityFacts city;
    // The code page of the texts above, a name such as "windows-1252".
    std::string textEncoding = defaultTextEncoding;
    // Why some of the facts could not be read, in UTF-8; empty when all were.
    std::string error;
};

#endif
