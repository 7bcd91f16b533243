#include "words/wordstable.h"

#include "words/factwords.h"

#include <cstdio>

namespace {

// A JSON string of the text. Besides what JSON needs escaped, '<', '>' and '&'
// are written as \u escapes, which keeps the text inert in a page's markup.
std::string jsonString(const std::string &text)
{
    std::string json = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

// The words from `first` on, as long as wordOf gives one.
std::string jsonList(std::int32_t first, std::string (*wordOf)(std::int32_t))
{
    std::string json = "[";
    for (std::int32_t value = first; !wordOf(value).empty(); ++value)
        json += (value == first ? "" : ",") + jsonString(wordOf(value));
    return json + ']';
}

} // namespace

std::string wordsTableJson()
{
    std::string nounsJson = "{";
    for (const CountNoun *noun : nouns::every)
        nounsJson += (nounsJson.size() > 1 ? "," : "") + jsonString(noun->one) + ":[" +
                     jsonString(noun->one) + ',' + jsonString(noun->many) + ']';
    nounsJson += '}';
    return "{\"climates\":" + jsonList(0, climateWord) + ",\"ranks\":" + jsonList(0, rankWord) +
           ",\"months\":" + jsonList(1, monthWord) +
           ",\"years\":{\"bc\":" + jsonString(yearBcPattern) +
           ",\"ad\":" + jsonString(yearAdPattern) + "},\"unknown\":" + jsonString(unknownPattern) +
           ",\"nouns\":" + nounsJson + '}';
}
