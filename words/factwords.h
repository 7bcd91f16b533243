#ifndef ORVINDEL_WORDS_FACTWORDS_H
#define ORVINDEL_WORDS_FACTWORDS_H

#include <cstdint>
#include <string>

// The words in which Orvindel writes a game file's facts for a person: the
// names of climates, ranks and months, years and dates, and counts. Every face
// takes them from here: --describe, the timelapse, the gallery page (through
// wordsTable) and the window, which passes each word through Qt's translation.
// All texts are English, in UTF-8.

// 0 central, 1 northern, 2 desert; empty for any other value.
std::string climateWord(std::int32_t climate);
// 0 Citizen to 10 Caesar; empty for any other value.
std::string rankWord(std::int32_t rank);
// 1 January to 12 December; empty for any other value.
std::string monthWord(std::int32_t month);

// A value that has no word: "unknown (11)". unknownPattern is its pattern,
// %1 standing for the value.
constexpr char unknownPattern[] = "unknown (%1)";
std::string unknownText(std::int64_t value);
// The climate's word, or for any other value its unknownText.
std::string climateName(std::int32_t climate);

// A year as the game counts it: a negative year is BC ("12 BC" for -12), any
// other AD ("AD 14"; year 0 is "AD 0"). In the patterns %1 stands for the
// year's number without its sign.
constexpr char yearBcPattern[] = "%1 BC";
constexpr char yearAdPattern[] = "AD %1";
const char *yearPattern(std::int32_t year);
std::int64_t yearNumber(std::int32_t year);
std::string yearText(std::int32_t year);
// The month's word and the year, "March 256 BC"; a month outside 1 to 12 is
// left out ("256 BC").
std::string dateText(std::int32_t month, std::int32_t year);

// A number in English digits, thousands grouped with commas: "3,232", "-626".
std::string numberText(std::int64_t value);

// A thing that texts count: its word for one of it, and for any other number.
struct CountNoun
{
    const char *one;
    const char *many;
};

namespace nouns {
constexpr CountNoun byte{"byte", "bytes"};
constexpr CountNoun citizen{"citizen", "citizens"};
constexpr CountNoun denarius{"denarius", "denarii"};
constexpr CountNoun file{"file", "files"};
constexpr CountNoun frame{"frame", "frames"};
constexpr CountNoun invasion{"invasion", "invasions"};
constexpr CountNoun request{"request", "requests"};
constexpr CountNoun second{"second", "seconds"};
constexpr CountNoun year{"year", "years"};
// Each of them once, for the table that pages take them from.
constexpr const CountNoun *every[] = {&byte,     &citizen, &denarius, &file, &frame,
                                      &invasion, &request, &second,   &year};
} // namespace nouns

// The noun's word for `count` of it: its `one` for exactly 1, else its `many`
// ("1 file", "0 files", "-1 denarii").
const char *countWord(std::int64_t count, const CountNoun &noun);
// The count in plain digits and its word: "1 invasion", "20 invasions".
std::string countText(std::int64_t count, const CountNoun &noun);
// The same with the digits grouped as numberText groups them: "1,200 citizens".
std::string groupedCountText(std::int64_t count, const CountNoun &noun);

#endif
