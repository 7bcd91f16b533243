/*
 * Turns game file bytes into what the page shows, and orders a timelapse's frames. readForPage
 * checks the size, runs the core's minimap job, then writes the facts as JSON and copies the
 * picture into the result. A text from the file goes first through utf8FromWindows1252 and then
 * through jsonString, which expects UTF-8. timelapseOrder unpacks the candidate files and leaves
 * the choice to chooseFrames. The file holds constants but no changing state, so calls do not
 * depend on each other; failure shows in the result, as an "error" member or an empty order.
 */
#include "web/pagereading.h"

#include "explode/bytesource.h"
#include "gamefile/gamefilereader.h"
#include "job/frameorder.h"
#include "job/minimapjob.h"

#include <cstdio>
#include <utility>

namespace {

// The most the page hands to the core, the same bound as the native programs':
// no game file comes near it.
constexpr std::int64_t largestInput = std::int64_t(64) << 20;

// Code points of 0x80 to 0x9F in Windows-1252; the five bytes the code page
// does not use keep their own value, as browsers decode them.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to U+FFFF; the highest one passed here is
// 0x2122, from the table above. The euro sign 0x20AC becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Members in a fixed order, as --info writes them.
class JsonObject
{
public:
    JsonObject &add(const char *key, const std::string &json)
    {
        // The first member opens the brace and later ones put a comma before themselves; json()
        // adds the closing brace to a copy, so text stays open for more members. The value must
        // already be JSON, and the key is written unescaped.
        text += (text.empty() ? "{\"" : ",\"") + std::string(key) + "\":" + json;
        return *this;
    }
    // Callers cast to std::int64_t to pick this overload: a plain 32-bit int converts equally well
    // to std::int64_t and to bool, which the compiler rejects as ambiguous.
    JsonObject &add(const char *key, std::int64_t value) { return add(key, std::to_string(value)); }
    JsonObject &addText(const char *key, const std::string &utf8)
    {
        return add(key, jsonString(utf8));
    }
    JsonObject &add(const char *key, bool value)
    {
        // The std::string is needed: a bare const char * would convert to bool before std::string,
        // and this overload would call itself without end.
        return add(key, std::string(value ? "true" : "false"));
    }
    std::string json() const { return text.empty() ? std::string("{}") : text + '}'; }

private:
    std::string text;
};

std::string scenarioJson(const ScenarioFacts &scenario)
{
    const WinCriteria &goals = scenario.winCriteria;
    // The table holds references to the optionals inside the scenario, so it copies nothing and is
    // valid only while the scenario lives.
    const struct
    {
        const char *key;
        const std::optional<std::int32_t> &value;
    } all[] = {{"culture", goals.culture},
               {"prosperity", goals.prosperity},
               {"peace", goals.peace},
               {"favour", goals.favour},
               {"population", goals.population},
               {"timeLimitYears", goals.timeLimitYears},
               {"survivalYears", goals.survivalYears}};
    JsonObject criteria;
    // A goal that is not set is left out rather than written as null or 0; with none set,
    // winCriteria is the empty object {}.
    for (const auto &goal : all)
        if (goal.value)
            criteria.add(goal.key, std::int64_t(*goal.value));
    JsonObject object;
    object.addText("briefDescription", utf8FromWindows1252(scenario.briefDescription))
        .add("startYear", std::int64_t(scenario.startYear))
        .add("initialFunds", std::int64_t(scenario.initialFunds))
        .add("romeSuppliesWheat", scenario.romeSuppliesWheat);
    if (scenario.requests)
        object.add("requests", std::int64_t(*scenario.requests));
    if (scenario.invasions)
        object.add("invasions", std::int64_t(*scenario.invasions));
    object.add("winCriteria", criteria.json());
    const std::string rank = rankName(scenario.rank);
    if (!rank.empty())
        object.addText("rank", rank);
    return object.json();
}

std::string cityJson(const CityFacts &city)
{
    JsonObject ratings;
    ratings.add("culture", std::int64_t(city.ratings.culture))
        .add("prosperity", std::int64_t(city.ratings.prosperity))
        .add("peace", std::int64_t(city.ratings.peace))
        .add("favour", std::int64_t(city.ratings.favour));
    JsonObject object;
    object.addText("playerName", utf8FromWindows1252(city.playerName));
    // Absent where the file keeps the name out of reach, as --info leaves it.
    if (city.scenarioNamePlaced)
        object.addText("scenarioName", utf8FromWindows1252(city.scenarioName));
    object.add("year", std::int64_t(city.year))
        .add("month", std::int64_t(city.month))
        .add("day", std::int64_t(city.day))
        .add("population", std::int64_t(city.population))
        .add("treasury", std::int64_t(city.treasury))
        .add("taxRate", std::int64_t(city.taxRate))
        .add("ratings", ratings.json());
    return object.json();
}

// Reads the packed candidates front to back; any read past the end fails the
// whole and every later read.
class Unpacker
{
public:
    // A negative size counts as empty input, so done() holds at once.
    Unpacker(const unsigned char *bytes, std::int64_t size) : at(bytes), left(size < 0 ? 0 : size)
    {
    }
    std::int32_t number()
    {
        if (left < 4) {
            // Emptying left makes the next number() fail here too, and ok is never set back to
            // true, so one check after the loop covers every read.
            ok = false;
            left = 0;
            return 0;
        }
        // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more
        // would not fit a signed int. The bytes 01 02 00 00 give 513.
        const std::uint32_t value = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                    std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
        at += 4;
        left -= 4;
        return std::int32_t(value);
    }
    std::string text()
    {
        const std::int32_t length = number();
        // The negative case must be caught before the cast to std::size_t below, which would make
        // it huge. If number() itself failed, length is 0 and the text is empty, with ok already
        // false.
        if (length < 0 || length > left) {
            ok = false;
            left = 0;
            return std::string();
        }
        std::string bytes(reinterpret_cast<const char *>(at), std::size_t(length));
        at += length;
        left -= length;
        return bytes;
    }
    // Also true after a failed read, so it means success only together with ok.
    bool done() const { return left == 0; }
    bool ok = true;

private:
    const unsigned char *at;
    std::int64_t left;
};

} // namespace

std::vector<int> timelapseOrder(const unsigned char *packed, std::int64_t size, int *city)
{
    *city = -1;
    Unpacker in(packed, size);
    std::vector<FrameCandidate> candidates;
    // A record takes at least 36 bytes: seven numbers and two byte counts of four bytes each. The
    // reads must keep the packed order, and candidates keep the order of the files.
    while (in.ok && !in.done()) {
        FrameCandidate candidate;
        candidate.readable = in.number() != 0;
        candidate.savedGame = in.number() != 0;
        candidate.hasCity = in.number() != 0;
        candidate.mapSize = in.number();
        candidate.year = in.number();
        candidate.month = in.number();
        candidate.day = in.number();
        candidate.scenarioName = in.text();
        candidate.name = in.text();
        candidates.push_back(std::move(candidate));
    }
    // One bad record discards the complete ones before it as well, and *city keeps its -1.
    if (!in.ok)
        return {};
    const FrameChoice choice = chooseFrames(candidates);
    *city = choice.city;
    return choice.order;
}

std::string utf8FromWindows1252(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and miss the range test.
        // Outside 0x80 to 0x9F the byte is its own code point, so 0xE9 becomes C3 A9.
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? windows1252High[b - 0x80] : char32_t(b));
    }
    return out;
}

std::string jsonString(const std::string &utf8)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // At the last byte next is 0, which keeps the C1 test below from matching or reading past
        // the end.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        char escape[8];
        if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 0x20 || b == 0x7F || b == '<' || b == '>' || b == '&') {
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(b));
            out += escape;
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(next));
            out += escape;
            ++i;
        } else {
            out += char(b);
        }
    }
    return out + '"';
}

std::int64_t largestPageInput()
{
    return largestInput;
}

std::string tooLargeReason()
{
    // The words of the native programs for a file they do not read; a test
    // holds the two to each other.
    return "the file cannot be opened: the input is larger than " +
           std::to_string(largestInput >> 20) + " MiB, more than any game file holds";
}

PageMinimap readForPage(const unsigned char *bytes, std::int64_t size)
{
    PageMinimap page;
    // Checked before the core sees any byte; a file of exactly the bound is still read.
    if (size > largestInput) {
        page.json = "{\"error\":" + jsonString(tooLargeReason()) + '}';
        return page;
    }
    MemoryByteSource source(bytes, size);
    GameFileReader reader(&source);
    JobOptions options;
    options.readFacts = true;
    const MinimapResult result = createMinimap(reader, options);
    // A reason or a missing image is enough to fail. The page then keeps width and height 0 and
    // empty vectors, with only the JSON filled.
    if (!result.failureReason.empty() || !result.image) {
        page.json = "{\"error\":" +
                    jsonString(result.failureReason.empty() ? std::string("no minimap")
                                                            : result.failureReason) +
                    '}';
        return page;
    }
    const IndexedImage &image = *result.image;
    const MapFacts &map = result.map;
    std::string json =
        "{\"kind\":" + jsonString(map.savedGame ? std::string("saved game") : "scenario");
    if (map.newerFormat) {
        json += ",\"format\":\"newer\"";
        const struct
        {
            const char *key;
            std::int32_t version;
        } versions[] = {{"fileVersion", map.fileVersion},
                        {"scenarioVersion", map.scenarioVersion},
                        {"resourceVersion", map.resourceVersion}};
        // A negative version is left out of the JSON.
        for (const auto &version : versions)
            if (version.version >= 0)
                json += ",\"" + std::string(version.key) + "\":" + std::to_string(version.version);
    }
    json += ",\"mapSize\":" + std::to_string(map.mapSize);
    json += ",\"climate\":" + std::to_string(map.climate);
    json += ",\"colours\":" + std::to_string(image.colorCount());
    if (map.savedGame)
        json += ",\"figuresDrawn\":" + std::to_string(map.figuresDrawn);
    const FileFacts &facts = result.facts;
    if (facts.hasScenario)
        json += ",\"scenario\":" + scenarioJson(facts.scenario);
    if (map.savedGame && facts.hasCity)
        json += ",\"city\":" + cityJson(facts.city);
    // An error in the facts does not fail the reading: it stands beside the minimap and whatever
    // facts were found.
    if (!facts.error.empty())
        json += ",\"factsError\":" + jsonString(facts.error);
    page.json = json + '}';
    page.width = image.width();
    page.height = image.height();
    // The pixels are copied because image belongs to the local result, while the page must own its
    // data after the return. Widening before the multiplication keeps the product out of int.
    page.indices.assign(image.constBits(), image.constBits() + std::size_t(image.width()) *
                                                                   std::size_t(image.height()));
    page.colours = image.colorTable();
    return page;
}
