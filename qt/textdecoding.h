#ifndef ORVINDEL_QT_TEXTDECODING_H
#define ORVINDEL_QT_TEXTDECODING_H

#include <QString>

#include <string>

// The texts a game file holds come out of the reader as the file's bytes, with
// the name of their code page beside them (FileFacts::textEncoding). The Qt
// faces turn them into text here, with Qt's decoders.

// Whether texts can be decoded from the code page `encoding`, a name such as
// "windows-1252" that QStringDecoder knows.
bool isKnownTextEncoding(const std::string &encoding);

// The bytes as text, decoded from the code page `encoding`; empty when the
// code page is not known.
QString decodedText(const std::string &bytes, const std::string &encoding);

#endif
