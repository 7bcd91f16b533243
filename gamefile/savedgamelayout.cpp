/*
 * Holds the fixed sequence of saved game items as a table and turns it into positions within a
 * given file. Because chunks vary in stored length, the position of a later item is known only by
 * stepping over those before it, so the walk goes through the rows in order and carries a running
 * offset. Each row says whether its length comes from the table or from a length field in the
 * file. Row order is therefore part of the data: a row moved, dropped or given a wrong size shifts
 * the items found after it. Looking up a single row by number relies on the same order.
 */
#include "gamefile/savedgamelayout.h"

#include <QtEndian>

// The items as the game writes them. Items the game's words leave unnamed are
// known by their number and size alone. The minimap walk takes what it needs from
// items 3 to 41 and ends with the climate byte inside the scenario block; the
// items after it hold the rest of the city (messages, trade, the scenario name).
const std::array<SavedGameItem, savedGameItemCount> savedGameLayout = {{
    {1, "campaign mission index", 4, ItemStorage::Plain, MinimapUse::None},
    {2, "file version", 4, ItemStorage::Plain, MinimapUse::None},
    {3, "graphic grid", 52488, ItemStorage::Chunk, MinimapUse::GraphicGrid},
    {4, "footprint grid", 26244, ItemStorage::Chunk, MinimapUse::FootprintGrid},
    {5, "building grid", 52488, ItemStorage::Chunk, MinimapUse::None, FactsUse::None, false,
     GraphicClassUse::BuildingGrid},
    {6, "terrain grid", 52488, ItemStorage::Chunk, MinimapUse::TerrainGrid},
    {7, "aqueduct grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {8, "figure grid", 52488, ItemStorage::Chunk, MinimapUse::None},
    {9, "bitfields grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {10, "sprite grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {11, "variant grid", 26244, ItemStorage::Plain, MinimapUse::VariantGrid},
    {12, "desirability grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {13, "elevation grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {14, "building damage grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {15, "aqueduct backup grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {16, "sprite backup grid", 26244, ItemStorage::Chunk, MinimapUse::None},
    {17, "figure list", 128000, ItemStorage::Chunk, MinimapUse::FigureList},
    {18, "figure routes", 1200, ItemStorage::Chunk, MinimapUse::None, FactsUse::None, true},
    {19, "route paths", 300000, ItemStorage::Chunk, MinimapUse::None},
    {20, "formations", 6400, ItemStorage::Chunk, MinimapUse::None},
    {21, "formation totals", 12, ItemStorage::Plain, MinimapUse::None},
    {22, "city data", 36136, ItemStorage::Chunk, MinimapUse::None, FactsUse::CityData},
    {23, nullptr, 2, ItemStorage::Plain, MinimapUse::None},
    {24, "player name", 64, ItemStorage::Plain, MinimapUse::None, FactsUse::PlayerName},
    {25, "city faction", 4, ItemStorage::Plain, MinimapUse::None},
    {26, "buildings", 256000, ItemStorage::Chunk, MinimapUse::None, FactsUse::None, false,
     GraphicClassUse::BuildingList},
    {27, "view orientation", 4, ItemStorage::Plain, MinimapUse::None},
    {28, "game time", 20, ItemStorage::Plain, MinimapUse::None, FactsUse::GameTime},
    {29, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {30, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {31, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {32, nullptr, 132, ItemStorage::Plain, MinimapUse::None},
    {33, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {34, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {35, nullptr, 12, ItemStorage::Plain, MinimapUse::None},
    {36, "empire cities", 2706, ItemStorage::Chunk, MinimapUse::None},
    {37, nullptr, 128, ItemStorage::Plain, MinimapUse::None},
    {38, nullptr, 128, ItemStorage::Plain, MinimapUse::None},
    {39, nullptr, 84, ItemStorage::Plain, MinimapUse::None},
    {40, nullptr, 60, ItemStorage::Plain, MinimapUse::None},
    {41, "scenario block", 1720, ItemStorage::Plain, MinimapUse::ScenarioBlock},
    {42, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {43, nullptr, 60, ItemStorage::Plain, MinimapUse::None},
    {44, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {45, "messages", 16000, ItemStorage::Chunk, MinimapUse::None},
    {46, nullptr, 12, ItemStorage::Plain, MinimapUse::None},
    {47, nullptr, 10, ItemStorage::Plain, MinimapUse::None},
    {48, nullptr, 80, ItemStorage::Plain, MinimapUse::None},
    {49, nullptr, 80, ItemStorage::Plain, MinimapUse::None},
    {50, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {51, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {52, nullptr, 12, ItemStorage::Plain, MinimapUse::None},
    {53, "invasion warnings", 3232, ItemStorage::Chunk, MinimapUse::None},
    {54, "custom-scenario flag", 4, ItemStorage::Plain, MinimapUse::None},
    {55, nullptr, 8960, ItemStorage::Plain, MinimapUse::None},
    {56, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {57, nullptr, 4804, ItemStorage::Plain, MinimapUse::None},
    {58, nullptr, 1000, ItemStorage::Chunk, MinimapUse::None},
    {59, nullptr, 1000, ItemStorage::Chunk, MinimapUse::None},
    {60, nullptr, 4000, ItemStorage::Chunk, MinimapUse::None},
    {61, nullptr, 32, ItemStorage::Plain, MinimapUse::None},
    {62, nullptr, 16, ItemStorage::Plain, MinimapUse::None},
    {63, nullptr, 20, ItemStorage::Plain, MinimapUse::None},
    {64, nullptr, 6400, ItemStorage::Plain, MinimapUse::None},
    {65, nullptr, 32, ItemStorage::Plain, MinimapUse::None},
    {66, nullptr, 24, ItemStorage::Plain, MinimapUse::None},
    {67, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {68, nullptr, 16, ItemStorage::Plain, MinimapUse::None},
    {69, nullptr, 1280, ItemStorage::Chunk, MinimapUse::None},
    {70, nullptr, 1280, ItemStorage::Chunk, MinimapUse::None},
    {71, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {72, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {73, nullptr, 16, ItemStorage::Plain, MinimapUse::None},
    {74, nullptr, 40, ItemStorage::Plain, MinimapUse::None},
    {75, nullptr, 900, ItemStorage::Plain, MinimapUse::None},
    {76, nullptr, 16, ItemStorage::Plain, MinimapUse::None},
    {77, nullptr, 2, ItemStorage::Plain, MinimapUse::None},
    {78, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
    {79, "scenario name", 65, ItemStorage::Plain, MinimapUse::None, FactsUse::ScenarioName},
    {80, nullptr, 32, ItemStorage::Plain, MinimapUse::None},
    {81, nullptr, 4, ItemStorage::Plain, MinimapUse::None},
    {82, nullptr, 8, ItemStorage::Plain, MinimapUse::None},
}};

// Finds the row by position, not by searching, which works because row numbers run from 1 without
// gaps: item 41 is at index 40. The reference is to the constant table itself, so callers neither
// own nor release it.
const SavedGameItem &savedGameItem(int number)
{
    // Q_ASSERT checks only in builds with assertions on, and the array's operator[] does not check
    // its index, so keeping the number in range is the caller's duty.
    Q_ASSERT(number >= 1 && number <= savedGameItemCount);
    return savedGameLayout[std::size_t(number - 1)];
}

// Walks with one offset, pos, which stands at the start of the next item whenever a row begins.
// For instance, items 1 and 2 take 4 bytes each, so the length field of item 3 is at 8 and its
// data starts at 12.
QList<SavedGameItemSpan> savedGameItemSpans(const QByteArray &file, bool *complete)
{
    QList<SavedGameItemSpan> spans;
    qint64 pos = 0;
    // Stays true only if the loop runs through the whole table; each early exit clears it first.
    bool whole = true;
    for (const SavedGameItem &item : savedGameLayout) {
        SavedGameItemSpan span;
        span.number = item.number;
        if (item.storage == ItemStorage::Plain) {
            // A plain item has no length field, so the table's size is also its length in the
            // file.
            span.length = item.size;
        } else {
            // The four bytes must be there before they are read, as the read below takes a bare
            // pointer and knows nothing of the end. A field that ends exactly at the end of the
            // file still passes.
            if (pos + 4 > file.size()) {
                whole = false;
                break;
            }
            // Read as signed, so that the plain marker and other negative values can be told apart
            // from real lengths.
            const qint32 length = qFromLittleEndian<qint32>(file.constData() + pos);
            pos += 4;
            // This test has to come before the one for negative lengths, since plainChunkLength is
            // itself negative and would otherwise be rejected. A length of 0 depends on the row:
            // for item 18 it means 1200 plain bytes follow, while for item 17 it falls through to
            // an empty span marked compressed.
            if (length == plainChunkLength || (item.nonPositiveLengthIsPlain && length <= 0)) {
                span.length = item.size;
            } else if (length < 0) {
                whole = false;
                break;
            } else {
                // The stored length is not compared with the row's size, which counts decoded
                // bytes. With a length of 9000 for item 3, the data fills 12 to 9011 and the next
                // length field is at 9012.
                span.length = length;
                span.compressed = true;
            }
        }
        // Set after any length field has been stepped over, so the offset points at data for both
        // kinds of storage.
        span.offset = pos;
        // The sum is made in 64 bits, so even the largest 32-bit length cannot wrap round and
        // pass. An item ending exactly at the end of the file is accepted; one that runs past it
        // is left out of the list.
        if (pos + span.length > file.size()) {
            whole = false;
            break;
        }
        pos += span.length;
        spans.append(span);
    }
    // Reached on failure too, because the loop breaks instead of returning, so a caller's flag is
    // set on both outcomes.
    if (complete)
        *complete = whole;
    // After an early stop this holds the items found so far, and an empty file gives an empty
    // list. Since rows are added in order without gaps, item n, if present, is at index n - 1;
    // check the list's size or the flag before indexing.
    return spans;
}
