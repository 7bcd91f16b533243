#ifndef ORVINDEL_GAMEFILE_FACTSREADER_H
#define ORVINDEL_GAMEFILE_FACTSREADER_H

#include "gamefile/field.h"
#include "gamefile/filefacts.h"
#include "gamefile/scenarioblocklayout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Turns the bytes of the items that hold a file's facts into FileFacts. Each
// function takes one item's bytes, whole, and returns why they do not make
// sense (a value out of its range), or an empty text. Texts are decoded from
// the code page `encoding`, a name QStringDecoder knows.

// The game's own code page for the western European editions.
constexpr char defaultTextEncoding[] = "windows-1252";
// Whether texts can be decoded from this code page.
bool isKnownTextEncoding(const QByteArray &encoding);
// The text of a text field: its bytes up to the first NUL, or all of them.
QString fieldText(const std::vector<unsigned char> &record, const Field &field,
                  const QByteArray &encoding);
// 0 Citizen to 10 Caesar; empty for any other value.
QString rankName(std::int32_t rank);

// The block must hold layout.size bytes. Requests kept outside the block are
// left unset.
QString readScenarioFacts(const std::vector<unsigned char> &block,
                          const ScenarioBlockLayout &layout, const QByteArray &encoding,
                          ScenarioFacts *facts);
QString readCityData(const std::vector<unsigned char> &cityData, CityFacts *city);
QString readGameTime(const std::vector<unsigned char> &gameTime, CityFacts *city);

#endif
