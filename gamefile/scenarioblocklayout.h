#ifndef ORVINDEL_GAMEFILE_SCENARIOBLOCKLAYOUT_H
#define ORVINDEL_GAMEFILE_SCENARIOBLOCKLAYOUT_H

#include "gamefile/field.h"

#include <cstdint>

// The scenario block as the open engines lay it out, by its scenario version:
// version 1 is the game's own 1720 bytes (scenariolayout.h), and later versions
// move and resize fields. One row per range of versions gives every field that
// the minimap and the facts read, at its offset from the start of the block.
struct ScenarioBlockLayout
{
    int firstVersion; // the scenario versions the row holds for
    int lastVersion;
    int size; // bytes of the block in a scenario of these versions
    Field mapSize;
    Field climate;
    Field startYear;
    Field initialFunds;
    Field briefDescription;
    Field rank;
    Field romeSuppliesWheat;
    Field ratingGoals;      // culture, prosperity, peace, favour
    Field ratingGoalsApply; // whether each of them applies
    Field timeLimit;        // applies, years
    Field survivalTime;     // applies, years
    Field populationGoal;   // applies, population
    // Requests and invasions scheduled, one entry each; a count of 0 means that
    // they are kept in a piece of their own after the block.
    Field requestResources;
    Field invasionTypes;
};

// The newest scenario version whose layout is known.
constexpr std::int32_t newestScenarioVersion = 26;

// The row for a scenario version, or null for a version without one.
const ScenarioBlockLayout *scenarioBlockLayout(std::int32_t scenarioVersion);

#endif
