/*
 * Builds a fresh QStringDecoder for each call, so no partial character carries over from one text
 * to the next.
 */
#include "qt/textdecoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

bool isKnownTextEncoding(const std::string &encoding)
{
    return QStringDecoder(encoding.c_str()).isValid();
}

QString decodedText(const std::string &bytes, const std::string &encoding)
{
    QStringDecoder decoder(encoding.c_str());
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}
