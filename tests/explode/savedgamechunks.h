#ifndef ORVINDEL_TESTS_SAVEDGAMECHUNKS_H
#define ORVINDEL_TESTS_SAVEDGAMECHUNKS_H

#include <QByteArray>
#include <QList>
#include <QtEndian>

// The compressed chunks of a Caesar 3 saved game, found by walking its items
// from the start up to the climate byte. Used by the tests and the benchmark,
// which need every chunk (not only the ones the minimap reads).
struct SavedGameChunk
{
    int item = 0;      // the item's number in the saved-game sequence, from 3
    qint64 offset = 0; // where the stream starts in the file (after its length field)
    QByteArray stream; // the L bytes of DCL implode data
};

// Returns the chunks in file order; stops early (and clears *complete) when the
// file ends inside an item or a length field is negative.
inline QList<SavedGameChunk> savedGameChunks(const QByteArray &file, bool *complete = nullptr)
{
    // Items from 3 on: a positive number is a plain item of that many bytes,
    // 0 a compressed chunk, -1 the length-prefixed item 18 that is not decoded.
    static const int layout[] = {0, 0,  0, 0, 0,  0, 0,  0, 26244, 0, 0,   0, 0,    0,
                                 0, -1, 0, 0, 12, 0, 70, 0, 208,   0, 788, 4, 1312, 1};
    QList<SavedGameChunk> chunks;
    qint64 pos = 8;
    int item = 3;
    auto readInt32 = [&](qint32 *value) {
        if (pos + 4 > file.size())
            return false;
        *value = qFromLittleEndian<qint32>(file.constData() + pos);
        pos += 4;
        return true;
    };
    bool ok = file.size() >= 8;
    for (int kind : layout) {
        if (!ok)
            break;
        if (kind > 0) {
            ok = pos + kind <= file.size();
            pos += kind;
        } else {
            qint32 length = 0;
            ok = readInt32(&length);
            if (ok && kind < 0 && length <= 0)
                length = 1200;
            ok = ok && length >= 0 && pos + length <= file.size();
            if (ok && kind == 0)
                chunks.append({item, pos, file.mid(pos, length)});
            pos += length;
        }
        ++item;
    }
    if (complete != nullptr)
        *complete = ok;
    return chunks;
}

#endif
