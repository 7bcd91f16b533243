#ifndef ORVINDEL_TESTS_PNGCHUNKS_H
#define ORVINDEL_TESTS_PNGCHUNKS_H

// Taking a PNG file apart into its chunks, with a CRC-32 of the test's own so
// that the writer's checksums are not checked by the code that made them.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <array>

struct PngChunk
{
    QByteArray type;
    QByteArray data;
    bool crcRight = false; // the stored CRC is that of type and data
};

// The CRC-32 of PNG (and zlib), bit by bit from its polynomial.
inline quint32 pngCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// The chunks of a PNG file in order; empty when the signature is wrong, a chunk
// runs past the end or bytes follow the last one.
inline QList<PngChunk> pngChunks(const QByteArray &file)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!file.startsWith(signature))
        return {};
    QList<PngChunk> chunks;
    qsizetype at = signature.size();
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        if (length > quint32(file.size() - at - 12))
            return {};
        PngChunk chunk{file.mid(at + 4, 4), file.mid(at + 8, qsizetype(length))};
        const quint32 stored = qFromBigEndian<quint32>(file.constData() + at + 8 + length);
        chunk.crcRight = stored == pngCrc32(chunk.type + chunk.data);
        chunks.append(chunk);
        at += 12 + qsizetype(length);
    }
    return at == file.size() ? chunks : QList<PngChunk>{};
}

#endif
