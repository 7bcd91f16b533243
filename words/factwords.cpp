/*
 * Turns numeric facts into English text through fixed word tables and "%1" patterns. The lookups
 * return an empty string for a value without a word, and callers build on that: climateName falls
 * back to unknownText, dateText drops the month, and jsonList in words/wordstable.cpp ends its
 * list there. The functions keep no state.
 */
#include "words/factwords.h"

#include <cstddef>

namespace {

// A word's position in these tables is the value it stands for (months from 1), so reordering
// changes meanings, and an empty entry would cut short the list made for pages.
const char *const climates[] = {"central", "northern", "desert"};
const char *const ranks[] = {"Citizen",  "Clerk",      "Engineer", "Architect",
                             "Quaestor", "Procurator", "Aedile",   "Praetor",
                             "Consul",   "Proconsul",  "Caesar"};
const char *const months[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

// The bound comes from the array's own size, so a table can grow without a change here.
template <size_t count> std::string wordAt(const char *const (&words)[count], std::int64_t index)
{
    return index >= 0 && index < std::int64_t(count) ? words[index] : std::string();
}

// The pattern with its %1 replaced by the text.
std::string filled(const char *pattern, const std::string &text)
{
    // Only the first %1 is replaced, and the inserted text is not searched again.
    std::string filledIn = pattern;
    const size_t at = filledIn.find("%1");
    return at == std::string::npos ? filledIn : filledIn.replace(at, 2, text);
}

} // namespace

std::string climateWord(std::int32_t climate)
{
    return wordAt(climates, climate);
}

std::string rankWord(std::int32_t rank)
{
    return wordAt(ranks, rank);
}

std::string monthWord(std::int32_t month)
{
    // Widened before subtracting, so the most negative month cannot overflow; month 0 becomes -1
    // and gets no word.
    return wordAt(months, std::int64_t(month) - 1);
}

std::string unknownText(std::int64_t value)
{
    return filled(unknownPattern, std::to_string(value));
}

std::string climateName(std::int32_t climate)
{
    const std::string word = climateWord(climate);
    return word.empty() ? unknownText(climate) : word;
}

const char *yearPattern(std::int32_t year)
{
    return year < 0 ? yearBcPattern : yearAdPattern;
}

std::int64_t yearNumber(std::int32_t year)
{
    // In 64 bits, so that the most negative year has its number too.
    return year < 0 ? -std::int64_t(year) : std::int64_t(year);
}

std::string yearText(std::int32_t year)
{
    return filled(yearPattern(year), std::to_string(yearNumber(year)));
}

std::string dateText(std::int32_t month, std::int32_t year)
{
    const std::string word = monthWord(month);
    return word.empty() ? yearText(year) : word + ' ' + yearText(year);
}

std::string numberText(std::int64_t value)
{
    // The magnitude as unsigned, which holds that of the most negative number.
    std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    std::string digits;
    int inGroup = 0;
    do {
        // Digits are added from the right. For 3232, after 2, 3 and 2 the count is 3, so a comma
        // goes in before the last 3, which starts a new group as its first digit. The do loop runs
        // once even for 0, giving "0".
        if (inGroup++ == 3) {
            digits.insert(digits.begin(), ',');
            inGroup = 1;
        }
        digits.insert(digits.begin(), char('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude > 0);
    return value < 0 ? '-' + digits : digits;
}

const char *countWord(std::int64_t count, const CountNoun &noun)
{
    return count == 1 ? noun.one : noun.many;
}

std::string countText(std::int64_t count, const CountNoun &noun)
{
    return std::to_string(count) + ' ' + countWord(count, noun);
}

std::string groupedCountText(std::int64_t count, const CountNoun &noun)
{
    return numberText(count) + ' ' + countWord(count, noun);
}
