#ifndef ORVINDEL_WEB_PAGEREADING_H
#define ORVINDEL_WEB_PAGEREADING_H

#include <cstdint>
#include <string>
#include <vector>

// One game file read for the page: the minimap's indices and colour table, and
// what --info says of the file, as one JSON object with --info's member names
// ("kind", "mapSize", "climate", "colours", "figuresDrawn", "scenario", "city",
// "factsError"), or {"error": REASON} with the core's reason when the file
// gives no minimap. The file's name stays with the page, which knows it.
struct PageMinimap
{
    std::string json;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> indices; // width * height, row after row
    std::vector<std::uint32_t> colours; // 0xAARRGGBB, in the order the core gave them
};

// Reads the whole file's bytes with the core, facts included; the texts of the
// file are given in UTF-8, decoded from Windows-1252.
PageMinimap readForPage(const unsigned char *bytes, std::int64_t size);

// The most bytes of a file that the page hands to the core, the native
// programs' bound; the page reads no more of a file, and for a larger one
// shows this reason, the native programs' words.
std::int64_t largestPageInput();
std::string tooLargeReason();

// The page's files offered to a timelapse, packed by its worker: for each, the
// seven little-endian 32-bit numbers readable, savedGame, hasCity, mapSize,
// year, month, day, then its city's name and its own name, each as a 32-bit
// byte count and the bytes (UTF-8). Returns the order of the frames by the
// timelapse's own rule (job/frameorder) and in `city` a file of the chosen
// city, -1 for none; packing that does not add up gives no frames.
std::vector<int> timelapseOrder(const unsigned char *packed, std::int64_t size, int *city);

// A text of a file, in Windows-1252, as UTF-8 the way a browser decodes that
// code page: 0x80 to 0x9F are the euro sign, typographic quotes and the like,
// and the five bytes that code page leaves out stay the C1 controls.
std::string utf8FromWindows1252(const std::string &bytes);

// A JSON string of UTF-8 text, quotes included. Besides what JSON must escape,
// DEL, the C1 controls and '<', '>' and '&' are escaped too, so that the text
// is safe where the page puts it and on a terminal.
std::string jsonString(const std::string &utf8);

#endif
