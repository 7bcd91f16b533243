#ifndef ORVINDEL_GAMEFILE_FACTSREADER_H
#define ORVINDEL_GAMEFILE_FACTSREADER_H

#include "gamefile/field.h"
#include "gamefile/filefacts.h"
#include "gamefile/scenarioblocklayout.h"

#include <cstdint>
#include <string>
#include <vector>

// Turns the bytes of the items that hold a file's facts into FileFacts. Each
// function takes one item's bytes, whole, and returns why they do not make
// sense (a value out of its range), in UTF-8, or an empty text. Texts are kept
// as the file's bytes; the faces decode them from the file's code page.

// The text of a text field: its bytes up to the first NUL, or all of them.
std::string fieldText(const std::vector<unsigned char> &record, const Field &field);
// 0 Citizen to 10 Caesar; empty for any other value.
std::string rankName(std::int32_t rank);

// The block must hold layout.size bytes. Requests kept outside the block are
// left unset.
std::string readScenarioFacts(const std::vector<unsigned char> &block,
                              const ScenarioBlockLayout &layout, ScenarioFacts *facts);
std::string readCityData(const std::vector<unsigned char> &cityData, CityFacts *city);
std::string readGameTime(const std::vector<unsigned char> &gameTime, CityFacts *city);

#endif
