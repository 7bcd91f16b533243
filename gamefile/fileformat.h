#ifndef ORVINDEL_GAMEFILE_FILEFORMAT_H
#define ORVINDEL_GAMEFILE_FILEFORMAT_H

#include <cstdint>
#include <string>

// What a file's first bytes show it to be. The kind of a game file comes from
// bytes 4 to 7 alone: zero is a scenario, anything else a saved game, whose
// version field it is. The open Caesar 3 engines write newer formats of their
// own, told apart by the same bytes; Orvindel names those but does not read them.

// Bytes 0 to 7 as two little-endian numbers.
struct KindMarker
{
    std::int32_t first = 0;  // a saved game's campaign mission
    std::int32_t second = 0; // the kind marker: 0 for a scenario, else a saved game's version
    bool savedGame() const { return second != 0; }
};

// The version field that the 1998 game writes into every saved game.
constexpr std::int32_t savedGameVersion = 0x66;
// The versions of the open engines' newer saved games (.svx, and some .sav).
constexpr std::int32_t firstNewerSavedGameVersion = 0x67;
constexpr std::int32_t lastNewerSavedGameVersion = 0xbd;
// Versions above those, up to 0xff, are taken for still newer saved games of
// the same engines, whose reading rules nobody knows yet.
constexpr std::int32_t lastUnknownNewerSavedGameVersion = 0xff;
// The size of every 1998 scenario file.
constexpr std::int64_t scenarioFileSize = 211692;
// A newer scenario (.mapx) starts with "VERSION\0", its version in the i32 after it.
constexpr std::int64_t newerScenarioVersionOffset = 8;

// A saved game in the open engines' newer format: version 0x67 to 0xbd.
bool isNewerSavedGame(const KindMarker &marker);
// A saved game newer than every known format: version 0xbe to 0xff.
bool isUnknownNewerSavedGame(const KindMarker &marker);
// A scenario in the open engines' newer format: it starts with "VERSION\0".
bool isNewerScenario(const KindMarker &marker);

// What a file that is not a game file is, when its first bytes tell: "a PNG
// image", "a GIF image", "a JPEG image" or "a text file" (no byte below 0x20
// but tabs, line and page breaks, and no 0x7f, as in a text of any code page);
// null when they tell nothing. `head` is the file's start, a few KiB of it.
const char *foreignFileKind(const std::string &head);

#endif
