#ifndef ORVINDEL_GAMEFILE_BYTEREADER_H
#define ORVINDEL_GAMEFILE_BYTEREADER_H

#include "gamefile/savedgamelayout.h"
#include "map/grid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ByteSource;

// What stopped a read, for the words of a failure reason.
enum class ReadFailure
{
    None,
    NotOpened, // the file could not be opened
    Contents,  // the file's bytes: it ends early, a stream does not decode
    Device,    // the system could not read the file
    Cancelled  // the job's thread was asked to stop
};

// The bottom of reading a game file: bounded reads of little-endian numbers and
// plain bytes from the file's byte source, with the sticky failure flag. The
// first read that fails clears `ok`, and from then on every operation returns 0
// or null without touching the file, so a caller runs a fixed sequence of reads
// and tests `ok` once at its end. The failure is kept with the item being read,
// in plain words.
class ByteReader
{
public:
    // Reads from `source`, which the caller owns; null when the file could not
    // be opened, with the system's words for why in `openFailure`.
    explicit ByteReader(ByteSource *source, const std::string &openFailure = std::string());
    ByteReader(const ByteReader &) = delete;
    ByteReader &operator=(const ByteReader &) = delete;

    // Whether the file could be opened; when not, `ok` is cleared and the
    // failure reason says so.
    bool opened();

    // Primitive reads of little-endian numbers and relative skips.
    std::int32_t readInt32();
    std::uint16_t readUInt16();
    std::uint8_t readByte();
    void skip(int n);

    // From now on the job stops, failing, soon after `asked` says true (a
    // window's worker asks its thread whether it is to stop): it asks between
    // items and between blocks of decoding, from the reading thread.
    void stopWhen(std::function<bool()> asked) { stopAsked = std::move(asked); }
    // That callback, for a walk of the job's own that asks it too; empty: never.
    const std::function<bool()> &stopCallback() const { return stopAsked; }

    // Why reading failed, in plain words, e.g. "figure list: Unexpected EOF";
    // empty while nothing failed. The window never shows it.
    std::string failureReason() const { return reason; }
    // What stopped the reading; None while nothing failed.
    ReadFailure failure() const { return failedBy; }
    // The number of the saved-game item that reading failed in, 0 when it
    // failed elsewhere (the kind marker, a scenario, a map size field's step).
    int failedSavedItem() const { return failedItem; }

    bool ok = true; // no read has failed yet

protected:
    // Clears `ok`; the first failure alone is kept, with the item being read.
    void fail(const std::string &why, ReadFailure kind = ReadFailure::Contents);
    // A read that got `delivered` bytes instead of all it asked for.
    void failRead(std::int64_t delivered);
    // Names the item that the following reads belong to, for failureReason(): a
    // step of its own, or an item of the saved-game table. Stops the job here
    // when its thread is asked to.
    void beginItem(const char *name);
    void beginItem(const SavedGameItem &savedItem);
    // Fails when the job's thread has been asked to stop; false then.
    bool checkInterruption();
    // Moves to an absolute position; see bytereader.cpp.
    void seekTo(std::int64_t position);
    std::int64_t position() const;
    // Whether the position is at the end of the file.
    bool atEnd() const;
    // Up to `length` bytes from here, fewer at the end of the file; `ok` is
    // not touched.
    std::vector<unsigned char> readBytes(std::int64_t length);
    // Up to `length` bytes from here, ending where a skip of `length` would.
    std::vector<unsigned char> peek(std::int64_t length);
    // Exactly `count` bytes into `dest`, or a failed read; returns how many
    // came, 0 when `ok` was already cleared.
    std::int64_t readExactly(unsigned char *dest, std::int64_t count);
    // The grid's cells from the file as they are, row by row, each row from
    // x = 0 up. When the file ends inside the grid, `ok` is cleared, and the cell
    // it ends in and every later cell are 0.
    template <typename Cell> void readCellsPlainly(Grid<Cell> &grid);

    ByteSource *source;          // the file's bytes; null when it could not be opened
    bool kindMarkerItem = false; // the item being read is the kind marker

private:
    // An item as failure reasons name it; worded only when a read fails.
    struct ItemLabel
    {
        const char *name = nullptr;               // a step's own name
        const SavedGameItem *savedItem = nullptr; // or an item of the table
        bool isSet() const { return name || savedItem; }
        std::string text() const;
    };

    std::string openFailure;         // why the file could not be opened, in the system's words
    std::function<bool()> stopAsked; // whether the job is to stop; empty: never
    ItemLabel item;                  // the item being read
    ItemLabel skippedPastEnd;        // the item whose skip left the file, if any
    std::string reason;              // in UTF-8
    ReadFailure failedBy = ReadFailure::None;
    int failedItem = 0; // see failedSavedItem()

protected:
    // Lets the facts' walk past the climate byte take back a failure that only
    // the facts suffer: the reason goes to the caller, and `ok` stands again.
    std::string takeBackFailure();
};

#endif
