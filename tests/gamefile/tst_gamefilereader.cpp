// The reader's operations one by one, on small buffers and files built here.

#include "explode/bytesource.h"
#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace GameFileBuilder;

namespace {

// A reader on an in-memory copy of the bytes; `buffer` stays readable for the
// test to check the position.
struct BufferReader
{
    // Copies the bytes into a vector that the source takes over, so a test may pass a temporary
    // QByteArray.
    explicit BufferReader(const QByteArray &data)
        : buffer(std::make_unique<MemoryByteSource>(
              std::vector<unsigned char>(data.constBegin(), data.constEnd()))),
          reader(std::make_unique<GameFileReader>(buffer.get()))
    {
    }
    // Declared before `reader` because members are initialised in declaration order and destroyed
    // in reverse: the reader is built on buffer.get() and is gone before the source it points to.
    std::unique_ptr<MemoryByteSource> buffer;
    std::unique_ptr<GameFileReader> reader;
};

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped string gives
// different or fewer bytes, not an error.
QByteArray bytesFromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Cells of a grid in reading order, for comparison with the bytes they came from.
QByteArray cellsOf(const ShortGrid &grid)
{
    // Cell (x, y) goes to index y * width + x, so (5, 2) of a 162-wide grid becomes entry 2 * 162
    // + 5 = 329. Going through at() means that the comparison also covers the accessor.
    std::vector<quint16> cells(grid.width * grid.height);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            cells[y * grid.width + x] = grid.at(x, y);
    return shortCells(cells);
}

QByteArray cellsOf(const ByteGrid &grid)
{
    std::vector<quint8> cells(grid.width * grid.height);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            cells[y * grid.width + x] = grid.at(x, y);
    return byteCells(cells);
}

// Repeatable filler whose byte values depend only on index and seed, so a shorter call gives a
// prefix of a longer one. The i / 97 term keeps it from repeating every 256 bytes: with seed 1,
// byte 0 is 1 and byte 256 is 3, where i * 31 alone would give the same value for both.
QByteArray patternBytes(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed + i / 97) & 0xFF);
    return data;
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data is run first to fill
// the rows for the slot it is named after. The class has no fields: every test builds its own
// reader, so the tests do not depend on their order.
class TestGameFileReader : public QObject
{
    Q_OBJECT

private slots:
    void integerReads_data();
    void integerReads();
    void byteRead();
    void failureIsSticky_data();
    void failureIsSticky();
    void firstFailureReasonIsKept();
    void skipBeyondEndFailsTheNextRead_data();
    void skipBeyondEndFailsTheNextRead();
    void gridOutsideReadsZero();
    void rawShortGridIsRowByRow();
    void rawGridAtEnd_data();
    void rawGridAtEnd();
    void rawGridEndingEarly_data();
    void rawGridEndingEarly();
    void skipCompressedChunk_data();
    void skipCompressedChunk();
    void compressedGrids_data();
    void compressedGrids();
    void overlongStreamLeavesPositionAfterChunk();
    void savedVariantGridSkipsFourChunks();
    void figureRecordsAreRead();
    void figureStreamEndingEarly();
    void failingFigureStream();
    void savedMapInfo_data();
    void savedMapInfo();
    void stopsWhenAsked_data();
    void stopsWhenAsked();
};

void TestGameFileReader::integerReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Wide enough for any 32-bit value, so the comparison in integerReads() is made in qint64 on
    // both sides.
    QTest::addColumn<qint64>("int32");  // readInt32 on the bytes
    QTest::addColumn<bool>("int32Ok");  // ok after it
    QTest::addColumn<int>("uint16");    // readUInt16 on the same bytes
    QTest::addColumn<bool>("uint16Ok"); // ok after it

    // The low byte comes first: 0x04030201 is 67305985, and the first two bytes alone give 0x0201.
    QTest::newRow("01 02 03 04") << bytesFromHex("01020304") << qint64(67305985) << true << 0x0201
                                 << true;
    // The same bytes are -1 as a signed 32-bit value but 65535 as an unsigned 16-bit one.
    QTest::newRow("ff ff ff ff") << bytesFromHex("ffffffff") << qint64(-1) << true << 0xFFFF
                                 << true;
    // Written as -2147483647 - 1 because 2147483648 does not fit in an int, so the value cannot be
    // formed by negating an int literal.
    QTest::newRow("most negative")
        << bytesFromHex("00000080") << qint64(-2147483647 - 1) << true << 0 << true;
    // A partly available integer yields 0, not the value of the three bytes that were there; the
    // two-byte read on the same data still succeeds.
    QTest::newRow("3 bytes left") << bytesFromHex("010203") << qint64(0) << false << 0x0201 << true;
    QTest::newRow("1 byte left") << bytesFromHex("01") << qint64(0) << false << 0 << false;
    QTest::newRow("nothing left") << QByteArray() << qint64(0) << false << 0 << false;
}

void TestGameFileReader::integerReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, int32);
    QFETCH(bool, int32Ok);
    QFETCH(int, uint16);
    QFETCH(bool, uint16Ok);

    // Each integer type gets a reader of its own: the first read moves the position, and if it
    // fails, `ok` stays false and the second read could not succeed.
    BufferReader a(bytes);
    QCOMPARE(qint64(a.reader->readInt32()), int32);
    QCOMPARE(a.reader->ok, int32Ok);
    // The reason is empty exactly when the read succeeded.
    QCOMPARE(QString::fromStdString(a.reader->failureReason()).isEmpty(), int32Ok);

    BufferReader b(bytes);
    QCOMPARE(int(b.reader->readUInt16()), uint16);
    QCOMPARE(b.reader->ok, uint16Ok);
}

void TestGameFileReader::byteRead()
{
    // The byte is unsigned, so ff is 255 and not -1. The second read returns 0, which is also a
    // valid byte, so only `ok` tells a failure from data.
    BufferReader r(bytesFromHex("ff"));
    QCOMPARE(int(r.reader->readByte()), 255);
    QVERIFY(r.reader->ok);
    QCOMPARE(int(r.reader->readByte()), 0);
    QVERIFY(!r.reader->ok);
    QCOMPARE(QString::fromStdString(r.reader->failureReason()),
             QStringLiteral("the file ends early"));
}

// Once `ok` is false, every operation returns 0 or null and leaves the device
// where it is. The file is a whole saved game positioned at its first chunk, so
// that each operation would find something to read.
void TestGameFileReader::failureIsSticky_data()
{
    // An index into `names` that must match the case numbers in failureIsSticky(), so a new
    // operation needs an entry here and a case there in the same place. An index with no case
    // leaves `nothing` false and fails the test.
    QTest::addColumn<int>("operation");
    const char *names[] = {"readInt32",
                           "readUInt16",
                           "readByte",
                           "skip",
                           "readRawShortGrid",
                           "readRawByteGrid",
                           "skipCompressedChunk",
                           "readCompressedShortGrid",
                           "readCompressedByteGrid",
                           "readSavedVariantGrid",
                           "readFigureList",
                           "readSavedMapInfo"};
    for (int i = 0; i < int(sizeof names / sizeof *names); ++i)
        QTest::newRow(names[i]) << i;
}

void TestGameFileReader::failureIsSticky()
{
    QFETCH(int, operation);
    BufferReader r(savedGame(TestMap::patterned()));
    r.buffer->seek(8);
    // Set by hand, so no earlier read has moved the position or recorded a reason, and the check
    // for position 8 sees only what the operation itself does.
    r.reader->ok = false;
    GameFileReader &reader = *r.reader;
    // Start values that would show an overwrite with 0 as well as with data.
    qint32 mapSize = 77;
    quint8 climate = 7;
    bool nothing = false; // the operation returned 0 or null
    switch (operation) {
    case 0:
        nothing = reader.readInt32() == 0;
        break;
    case 1:
        nothing = reader.readUInt16() == 0;
        break;
    case 2:
        nothing = reader.readByte() == 0;
        break;
    case 3:
        reader.skip(100);
        // skip() returns nothing, so this case rests on the position check after the switch; case
        // 6 works the same way.
        nothing = true;
        break;
    case 4:
        nothing = reader.readRawShortGrid() == nullptr;
        break;
    case 5:
        nothing = reader.readRawByteGrid() == nullptr;
        break;
    case 6:
        reader.skipCompressedChunk();
        nothing = true;
        break;
    case 7:
        nothing = reader.readCompressedShortGrid() == nullptr;
        break;
    case 8:
        nothing = reader.readCompressedByteGrid() == nullptr;
        break;
    case 9:
        nothing = reader.readSavedVariantGrid() == nullptr;
        break;
    case 10:
        nothing = reader.readFigureList() == nullptr;
        break;
    case 11:
        reader.readSavedMapInfo(mapSize, climate);
        nothing = mapSize == 77 && climate == 7; // both results left unwritten
        break;
    }
    QVERIFY(nothing);
    QCOMPARE(r.buffer->position(), qint64(8));
    QVERIFY(!reader.ok);
}

void TestGameFileReader::firstFailureReasonIsKept()
{
    BufferReader r(bytesFromHex("0102"));
    // Two bytes are too few for an int, which sets the first reason; the two later calls on the
    // failed reader must leave that text alone.
    r.reader->readInt32();
    const QString first = QString::fromStdString(r.reader->failureReason());
    QCOMPARE(first, QStringLiteral("the file ends early"));
    r.reader->readCompressedShortGrid();
    r.reader->readByte();
    QCOMPARE(QString::fromStdString(r.reader->failureReason()), first);
}

// A skip never fails by itself; one that leaves the file makes the next read
// fail. A QFile may stand beyond its end, a QBuffer may not, and both must give
// the same outcome.
void TestGameFileReader::skipBeyondEndFailsTheNextRead_data()
{
    QTest::addColumn<bool>("onFile");
    QTest::addColumn<int>("skipBy");
    QTest::addColumn<bool>("nextReadOk");
    QTest::addColumn<qint64>("nextValue");
    // 16 bytes: 00 01 02 ... 0f; the skip starts after the first 4.
    QTest::newRow("buffer, to the last int") << false << 8 << true << qint64(0x0f0e0d0c);
    // The skip lands at 4 + 12 = 16, exactly the end, which is still no failure; the read after it
    // finds no bytes.
    QTest::newRow("buffer, to the end") << false << 12 << false << qint64(0);
    QTest::newRow("buffer, beyond the end") << false << 13 << false << qint64(0);
    // 4 + 2147483647 does not fit in 32 bits. The target has to count as far beyond the end and
    // must not wrap round to a negative position.
    QTest::newRow("buffer, far beyond") << false << 2147483647 << false << qint64(0);
    QTest::newRow("buffer, back to the start") << false << -4 << true << qint64(0x03020100);
    // The target would be 4 - 5 = -1. Such a skip has no effect: the next int is made of bytes 4
    // to 7, so the position stayed at 4.
    QTest::newRow("buffer, before the start") << false << -5 << true << qint64(0x07060504);
    QTest::newRow("file, to the last int") << true << 8 << true << qint64(0x0f0e0d0c);
    QTest::newRow("file, beyond the end") << true << 13 << false << qint64(0);
    QTest::newRow("file, far beyond") << true << 2147483647 << false << qint64(0);
    QTest::newRow("file, before the start") << true << -5 << true << qint64(0x07060504);
}

void TestGameFileReader::skipBeyondEndFailsTheNextRead()
{
    QFETCH(bool, onFile);
    QFETCH(int, skipBy);
    QFETCH(bool, nextReadOk);
    QFETCH(qint64, nextValue);

    const QByteArray data = bytesFromHex("000102030405060708090a0b0c0d0e0f");
    // Declared before `reader` so that it is destroyed after it: QTemporaryDir removes the folder
    // in its destructor, when the reader on the file inside is already gone.
    QTemporaryDir folder;
    std::unique_ptr<HeldGameFile> reader;
    std::unique_ptr<BufferReader> buffered;
    if (onFile) {
        QFile out(folder.filePath(QStringLiteral("sixteen")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        // Closing writes out what QFile still holds in its buffer, so that the reader opened next
        // finds all 16 bytes.
        out.close();
        reader = std::make_unique<HeldGameFile>(out.fileName());
    } else {
        buffered = std::make_unique<BufferReader>(data);
    }
    GameFileReader &r = onFile ? static_cast<GameFileReader &>(*reader) : *buffered->reader;
    QCOMPARE(r.readInt32(), 0x03020100);
    r.skip(skipBy);
    // Still true even when the skip left the file; only the read that follows reports it.
    QVERIFY(r.ok);
    QCOMPARE(qint64(r.readInt32()), nextValue);
    QCOMPARE(r.ok, nextReadOk);
}

void TestGameFileReader::gridOutsideReadsZero()
{
    // Filled with 9 so that the 0 expected outside cannot be mistaken for a cell. With row-by-row
    // storage, an unchecked at(162, 0) would give cell (0, 1), which is 9.
    ByteGrid grid(162, 162);
    for (int y = 0; y < 162; ++y)
        for (int x = 0; x < 162; ++x)
            grid.set(x, y, 9);
    grid.set(162, 0, 1); // outside: ignored
    QCOMPARE(int(grid.at(0, 0)), 9);
    QCOMPARE(int(grid.at(161, 161)), 9);
    QCOMPARE(int(grid.at(-1, 0)), 0);
    QCOMPARE(int(grid.at(162, 0)), 0);
    QCOMPARE(int(grid.at(0, 162)), 0);
    QCOMPARE(int(grid.at(0, -1)), 0);
}

void TestGameFileReader::rawShortGridIsRowByRow()
{
    const TestMap map = TestMap::patterned();
    // The extra byte lets the position check tell a read that ends after the last cell from one
    // that runs to the end of the buffer.
    BufferReader r(shortCells(map.graphic) + bytesFromHex("aa"));
    // The reader hands out a plain pointer that the caller owns, hence the unique_ptr here and in
    // the other grid tests.
    std::unique_ptr<ShortGrid> grid(r.reader->readRawShortGrid());
    QVERIFY(grid);
    QVERIFY(r.reader->ok);
    QCOMPARE(grid->width, 162);
    QCOMPARE(grid->height, 162);
    QCOMPARE(int(grid->at(5, 2)), int(map.graphic[2 * 162 + 5]));
    QCOMPARE(cellsOf(*grid), shortCells(map.graphic));
    // 162 * 162 cells of two bytes each.
    QCOMPARE(r.buffer->position(), qint64(52488));
}

void TestGameFileReader::rawGridAtEnd_data()
{
    QTest::addColumn<bool>("shortCells");
    QTest::newRow("ShortGrid") << true;
    QTest::newRow("ByteGrid") << false;
}

void TestGameFileReader::rawGridAtEnd()
{
    // This local bool hides the function shortCells() for the rest of the test; the same holds
    // wherever a test fetches this column.
    QFETCH(bool, shortCells);
    BufferReader r(bytesFromHex("0102"));
    // Uses up both bytes, so the grid read starts exactly at the end. With not one byte left the
    // result is null, whereas a grid cut off after it has begun is returned with zeros, as
    // rawGridEndingEarly() checks.
    r.reader->readUInt16();
    const bool gotGrid = shortCells ? r.reader->readRawShortGrid() != nullptr
                                    : r.reader->readRawByteGrid() != nullptr;
    QVERIFY(!gotGrid);
    QVERIFY(!r.reader->ok);
    QCOMPARE(QString::fromStdString(r.reader->failureReason()),
             QStringLiteral("the file ends early"));
}

// A raw grid whose file ends inside it: the cells that were there, then zeros,
// including the cell the file ends in; the grid is still returned.
void TestGameFileReader::rawGridEndingEarly_data()
{
    QTest::addColumn<bool>("shortCells");
    QTest::addColumn<int>("bytesLeft");
    QTest::addColumn<QByteArray>("cells");
    // Longer than the longest row below, and the same call as in rawGridEndingEarly(), so the
    // expected cells match the input bytes.
    const QByteArray bytes = patternBytes(400, 1);
    QTest::newRow("ByteGrid, 100 bytes left")
        << false << 100 << bytes.left(100) + QByteArray(26244 - 100, '\0');
    // 101 bytes are 50 whole cells and half of the next. The lone byte is dropped and its cell
    // reads 0, so only 100 bytes are expected back.
    QTest::newRow("ShortGrid, 101 bytes left")
        << true << 101 << bytes.left(100) + QByteArray(52488 - 100, '\0');
    // 330 bytes are 165 cells: row 0 with its 162 cells and the first 3 of row 1.
    QTest::newRow("ShortGrid, 330 bytes left (two rows begun)")
        << true << 330 << bytes.left(330) + QByteArray(52488 - 330, '\0');
}

void TestGameFileReader::rawGridEndingEarly()
{
    QFETCH(bool, shortCells);
    QFETCH(int, bytesLeft);
    QFETCH(QByteArray, cells);
    BufferReader r(patternBytes(400, 1).left(bytesLeft));
    QByteArray read;
    if (shortCells) {
        std::unique_ptr<ShortGrid> grid(r.reader->readRawShortGrid());
        QVERIFY(grid);
        read = cellsOf(*grid);
    } else {
        std::unique_ptr<ByteGrid> grid(r.reader->readRawByteGrid());
        QVERIFY(grid);
        read = cellsOf(*grid);
    }
    // A grid comes back although the read failed, so a caller has to look at `ok` and not just at
    // the pointer.
    QVERIFY(!r.reader->ok);
    QCOMPARE(QString::fromStdString(r.reader->failureReason()),
             QStringLiteral("the file ends early"));
    QCOMPARE(read, cells);
}

void TestGameFileReader::skipCompressedChunk_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end"); // position after the skip
    QTest::addColumn<bool>("okAfter");

    const QByteArray filler(40, 'x');
    // A length of 0 is valid for skipping and moves past the four-byte length field only;
    // compressedGrids() expects the same length to fail when the chunk is to be decoded.
    QTest::newRow("length 0") << int32(0) + filler << qint64(0) << qint64(4) << true;
    QTest::newRow("length 10, not decoded")
        << int32(10) + filler << qint64(0) << qint64(14) << true;
    // The field occupies bytes 20 to 23, so the skip starts from 24 and ends at 24 - 12 = 12.
    QTest::newRow("negative length moves back")
        << filler.left(20) + int32(-12) + filler << qint64(20) << qint64(12) << true;
    // The failed length read still uses up the two bytes that were there, so the position ends at
    // 2.
    QTest::newRow("length field cut") << bytesFromHex("0a00") << qint64(0) << qint64(2) << false;
}

void TestGameFileReader::skipCompressedChunk()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(bool, okAfter);
    BufferReader r(data);
    r.buffer->seek(start);
    r.reader->skipCompressedChunk();
    QCOMPARE(r.buffer->position(), end);
    QCOMPARE(r.reader->ok, okAfter);
}

// A compressed grid chunk, followed by the int 0x7777: a decode that succeeds
// leaves the position on it.
void TestGameFileReader::compressedGrids_data()
{
    QTest::addColumn<bool>("shortCells");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("cells"); // the decoded cells, or empty for a failure
    QTest::addColumn<QString>("reason");

    const TestMap map = TestMap::patterned();
    const QByteArray graphic = shortCells(map.graphic);
    const QByteArray footprint = byteCells(map.footprint);
    const QByteArray hundred = patternBytes(100, 2);
    const QByteArray wholeStream = implode(footprint);

    QTest::newRow("ShortGrid, whole") << true << compressedChunk(graphic) << graphic << QString();
    QTest::newRow("ByteGrid, whole")
        << false << compressedChunk(footprint) << footprint << QString();
    // A stream that decodes to fewer bytes than the grid holds is a success with zeros after it,
    // unlike a raw grid that ends early, which clears `ok`.
    QTest::newRow("ByteGrid, stream of 100 bytes")
        << false << compressedChunk(hundred) << hundred + QByteArray(26244 - 100, '\0')
        << QString();
    // The 101st byte is the low half of cell 50 and is kept, with 0 as the high half. A raw grid
    // drops such a half cell.
    QTest::newRow("ShortGrid, stream of 101 bytes")
        << true << compressedChunk(hundred + "z") << hundred + "z" + QByteArray(52488 - 101, '\0')
        << QString();
    QTest::newRow("ByteGrid, empty stream")
        << false << chunkOf(implode(QByteArray())) << QByteArray(26244, '\0') << QString();
    QTest::newRow("length 2") << true << int32(2) + bytesFromHex("0006") << QByteArray()
                              << QStringLiteral("File too small");
    QTest::newRow("length 0") << false << int32(0) << QByteArray()
                              << QStringLiteral("File too small");
    // When decoding, a negative length is refused, whereas skipCompressedChunk() follows it
    // backwards.
    QTest::newRow("negative length")
        << false << int32(-40) << QByteArray() << QStringLiteral("File too small");
    // Four bytes are enough to pass the size check that refuses a length of 2, so the failure
    // comes from the stream's own header.
    QTest::newRow("coded literals") << false << int32(4) + bytesFromHex("0106ffff") << QByteArray()
                                    << QStringLiteral("Static dictionary not supported");
    // The length field agrees with the shortened stream, and compressedGrids() puts four more
    // bytes after it. The decoder has to stop at the stated length and not carry on into those.
    QTest::newRow("stream cut short")
        << false << int32(int(wholeStream.size()) - 10) + wholeStream.left(wholeStream.size() - 10)
        << QByteArray() << QStringLiteral("Unexpected EOF");
    // The length promises far more than the file holds. The reason is then the decoder's own and
    // not "the file ends early", which is left for a length field that cannot be read.
    QTest::newRow("length beyond the file")
        << false << int32(1000000) + wholeStream.left(wholeStream.size() - 10) << QByteArray()
        << QStringLiteral("Unexpected EOF");
    QTest::newRow("at the end of the file")
        << true << QByteArray() << QByteArray() << QStringLiteral("the file ends early");
}

void TestGameFileReader::compressedGrids()
{
    QFETCH(bool, shortCells);
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, cells);
    QFETCH(QString, reason);

    BufferReader r(chunk + int32(0x7777));
    if (chunk.isEmpty())
        r.buffer->seek(4); // at the end, after the sentinel
    // Stays empty when no grid is returned, which is what the failure rows expect in `cells`.
    QByteArray decoded;
    if (shortCells) {
        std::unique_ptr<ShortGrid> grid(r.reader->readCompressedShortGrid());
        if (grid)
            decoded = cellsOf(*grid);
    } else {
        std::unique_ptr<ByteGrid> grid(r.reader->readCompressedByteGrid());
        if (grid)
            decoded = cellsOf(*grid);
    }
    QCOMPARE(decoded, cells);
    QCOMPARE(r.reader->ok, reason.isEmpty());
    QCOMPARE(QString::fromStdString(r.reader->failureReason()), reason);
    // After a success the next int must be the sentinel, which shows that exactly the chunk was
    // used up.
    if (reason.isEmpty())
        QCOMPARE(r.reader->readInt32(), 0x7777);
    if (chunk.isEmpty())
        QCOMPARE(r.buffer->position(), qint64(4)); // no length field was read
}

void TestGameFileReader::overlongStreamLeavesPositionAfterChunk()
{
    const QByteArray graphic = shortCells(TestMap::patterned().graphic);
    // Decoded bytes beyond the grid's 52488. They must be dropped, and the position must follow
    // from the length field, not from where the decoder stopped once the grid was full.
    const QByteArray extra = patternBytes(5000, 3);
    const QByteArray chunk = compressedChunk(graphic + extra);
    BufferReader r(chunk + int32(0x5151) + int32(0x6262));
    std::unique_ptr<ShortGrid> grid(r.reader->readCompressedShortGrid());
    QVERIFY(grid);
    QCOMPARE(cellsOf(*grid), graphic);
    QCOMPARE(r.buffer->position(), qint64(chunk.size()));
    QCOMPARE(r.reader->readInt32(), 0x5151);
}

void TestGameFileReader::savedVariantGridSkipsFourChunks()
{
    // The skipped chunks hold bytes that do not decode: they must not be decoded.
    const QByteArray junk = bytesFromHex("0106deadbeef");
    QByteArray data;
    for (int i = 0; i < 4; ++i)
        data += chunkOf(junk);
    const QByteArray variant = byteCells(TestMap::patterned().variant);
    // The fifth item is raw cells with no length field in front, so the grid has to be read
    // uncompressed.
    data += variant + int32(0x4242);
    BufferReader r(data);
    std::unique_ptr<ByteGrid> grid(r.reader->readSavedVariantGrid());
    QVERIFY(grid);
    QVERIFY(r.reader->ok);
    QCOMPARE(cellsOf(*grid), variant);
    QCOMPARE(r.reader->readInt32(), 0x4242);
}

namespace {
// Five skipped chunks (not decodable, so decoding them would fail), then the
// figure list chunk.
QByteArray figureListItems(const QByteArray &figureChunk)
{
    QByteArray data;
    for (int i = 0; i < 5; ++i)
        data += chunkOf(bytesFromHex("0007aabb"));
    return data + figureChunk;
}
} // namespace

void TestGameFileReader::figureRecordsAreRead()
{
    // The values show the field widths: 0x1234 needs both bytes of the type, and a position of 255
    // must not turn negative.
    std::vector<Figure> figures = {{11, 3, 4}, {0x1234, 255, 0}, {69, 0, 200}};
    // Keeps the three figures above and fills entries 3 to 999 with the same figure, so that every
    // slot of the list has a known nonzero content.
    figures.resize(1000, Figure{7, 1, 2});
    BufferReader r(figureListItems(compressedChunk(figureRecords(figures))) + int32(0x3131));
    // The caller owns the array; the [] form makes the unique_ptr release it with delete[].
    std::unique_ptr<FigurePosition[]> list(r.reader->readFigureList());
    QVERIFY(list);
    QVERIFY(r.reader->ok);
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(int(list[i].type), int(figures[i].type));
        QCOMPARE(int(list[i].x), int(figures[i].x));
        QCOMPARE(int(list[i].y), int(figures[i].y));
    }
    QCOMPARE(r.reader->readInt32(), 0x3131);
}

void TestGameFileReader::figureStreamEndingEarly()
{
    // Two whole records and the first 15 bytes of a third: its type (bytes 10
    // and 11) is there, its position is not.
    const std::vector<Figure> figures = {{45, 9, 8}, {57, 7, 6}, {13, 5, 4}};
    // 2 * 128 + 15 = 271 bytes. The third record starts at byte 256, so its type at 266 and 267 is
    // inside the cut.
    const QByteArray records = figureRecords(figures).left(2 * 128 + 15);
    BufferReader r(figureListItems(compressedChunk(records)));
    std::unique_ptr<FigurePosition[]> list(r.reader->readFigureList());
    QVERIFY(list);
    // As with compressed grids, a stream that ends properly but holds too little data is no
    // failure; what is absent reads as 0.
    QVERIFY(r.reader->ok);
    QCOMPARE(int(list[1].type), 57);
    QCOMPARE(int(list[1].x), 7);
    QCOMPARE(int(list[2].type), 13);
    QCOMPARE(int(list[2].x), 0);
    QCOMPARE(int(list[2].y), 0);
    for (int i = 3; i < 1000; ++i)
        QVERIFY(list[i].type == 0 && list[i].x == 0 && list[i].y == 0);
}

void TestGameFileReader::failingFigureStream()
{
    const QByteArray stream = implode(figureRecords({}));
    // Drops the last four bytes of the stream and states the reduced length, so the chunk is
    // consistent but its stream has no proper end.
    const QByteArray cut = int32(int(stream.size()) - 4) + stream.left(stream.size() - 4);
    BufferReader r(figureListItems(cut));
    QVERIFY(r.reader->readFigureList() == nullptr);
    QVERIFY(!r.reader->ok);
    // The text from the decoder gets the name of the item in front; the grids read directly in
    // compressedGrids() give the bare text.
    QCOMPARE(QString::fromStdString(r.reader->failureReason()),
             QStringLiteral("figure list: Unexpected EOF"));
}

// Items 18 to 30 with item 18's length field a.
void TestGameFileReader::savedMapInfo_data()
{
    QTest::addColumn<int>("blockLength");
    QTest::addColumn<int>("blockBytes"); // bytes that follow the length field

    QTest::newRow("a = 24") << 24 << 24;
    QTest::newRow("a = 1") << 1 << 1;
    // A length of 0 or less does not mean an empty block: 1200 bytes follow, and the reader has to
    // pass over them to find the map size and climate.
    QTest::newRow("a = 0, then 1200 bytes") << 0 << 1200;
    QTest::newRow("a = -1, then 1200 bytes") << -1 << 1200;
    QTest::newRow("a = most negative, then 1200 bytes") << int(-2147483647 - 1) << 1200;
}

void TestGameFileReader::savedMapInfo()
{
    QFETCH(int, blockLength);
    QFETCH(int, blockBytes);

    TestMap map;
    map.mapSize = 118;
    map.climate = 2;
    QVector<QByteArray> items = minimapItems(map);
    // Index 17 is item 18, as the list counts from 0. The filler is nonzero, so a skip of the
    // wrong size reads these bytes as values and not as harmless zeros.
    items[17] = int32(blockLength) + QByteArray(blockBytes, char(18));
    // Drops items 1 to 17, so the data starts at item 18, where readSavedMapInfo() expects to
    // stand.
    items.remove(0, 17);
    BufferReader r(joined(items));
    // Both start values differ from the expected 118 and 2, so results left unwritten would be
    // noticed.
    qint32 mapSize = -5;
    quint8 climate = 9;
    r.reader->readSavedMapInfo(mapSize, climate);
    QVERIFY(r.reader->ok);
    QCOMPARE(mapSize, 118);
    QCOMPARE(int(climate), 2);
    // Everything up to the end of item 30 is used up, which also confirms the size of the skipped
    // block.
    QCOMPARE(r.buffer->position(), r.buffer->size());
}

void TestGameFileReader::stopsWhenAsked_data()
{
    QTest::addColumn<bool>("fromTheStart");
    QTest::addColumn<QString>("reason"); // empty: the walk is not stopped
    QTest::newRow("never asked") << false << QString();
    QTest::newRow("asked from the start")
        << true << QStringLiteral("kind marker: the load was cancelled");
    QTest::newRow("asked after the kind marker")
        << false << QStringLiteral("graphic grid: the load was cancelled");
}

// A reader asked to stop fails in the item it is at, as cancelled, and reads
// nothing more.
void TestGameFileReader::stopsWhenAsked()
{
    QFETCH(bool, fromTheStart);
    QFETCH(QString, reason);
    BufferReader r(savedGame(TestMap::patterned()));
    bool stop = fromTheStart;
    // The lambda refers to the local `stop`, so changing that variable between the calls below
    // changes the answer the reader gets.
    r.reader->stopWhen([&stop] { return stop; });
    MapLayout layout;
    layout.savedGame = r.reader->readKind();
    // In the first row this stays false and the layout is read in full. In the second readKind()
    // has already failed, and readLayout() must keep that reason. In the third the kind was read,
    // and the request now takes effect at the first grid.
    stop = !reason.isEmpty();
    r.reader->readLayout(layout);
    QCOMPARE(QString::fromStdString(r.reader->failureReason()), reason);
    QCOMPARE(r.reader->ok, reason.isEmpty());
    QCOMPARE(r.reader->failure(), reason.isEmpty() ? ReadFailure::None : ReadFailure::Cancelled);
    // The graphic grid is there only if the walk was not stopped; a cancelled one leaves it null.
    QCOMPARE(bool(layout.graphic), reason.isEmpty());
}

// The guiless form creates a QCoreApplication, so the tests need no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGameFileReader)
#include "tst_gamefilereader.moc"
