#ifndef ORVINDEL_JOB_FRAMEORDER_H
#define ORVINDEL_JOB_FRAMEORDER_H

#include <cstdint>
#include <string>
#include <vector>

// The rule by which a timelapse picks and orders its frames, for every face
// that plays one (the command line's --timelapse and the page): the saved
// games of one city (the same map size and scenario name), the city with the
// most saves, on a tie the city of the earliest file, ordered by game date
// (year, month, day) with the file name and then the whole name breaking ties.
// The faces word the reasons of the files left out.

// One file offered to a timelapse, as far as it was read.
struct FrameCandidate
{
    bool readable = false; // the file gave a minimap
    bool savedGame = false;
    bool hasCity = false; // its city facts, the date among them, were read
    std::int32_t mapSize = 0;
    std::string scenarioName; // the city's name as the face holds it, compared as bytes
    std::int32_t year = 0;
    std::int32_t month = 1;
    std::int32_t day = 0;
    std::string name; // the file as given or found, '/' between folders
};

// Why a file is no frame.
enum class LeftOutBecause
{
    Unreadable,      // it gave no minimap
    Scenario,        // a scenario has no date
    NoCity,          // its date could not be read
    MonthOutOfRange, // its month is not 1 to 12
    NotAskedCity,    // a save of another city than the one asked for
    OtherCity        // a save of another city than the one chosen
};

struct FrameChoice
{
    std::vector<int> order; // the candidates that become frames, in date order
    struct LeftOut
    {
        int candidate;
        LeftOutBecause because;
    };
    std::vector<LeftOut> leftOut; // every other candidate, in candidate order
    int city = -1; // a candidate of the chosen city (its first); -1 when there is none
};

// A non-empty cityName keeps to the cities of that scenario name (of them, the
// one with the most saves); when no save is of it there are no frames.
FrameChoice chooseFrames(const std::vector<FrameCandidate> &candidates,
                         const std::string &cityName = std::string());

#endif
