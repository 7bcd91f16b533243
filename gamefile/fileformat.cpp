/*
 * Sorts a file by its leading bytes. Three tests work on the two numbers of a KindMarker: newer
 * saved games go by the version in `second`, in two ranges that meet without overlapping, and a
 * newer scenario must match in both numbers. foreignFileKind takes the raw bytes instead, and
 * names what the file is when they show a picture or plain text.
 */
#include "gamefile/fileformat.h"

#include <cstring>

namespace {

// "VERSION\0" read as bytes 0 to 3 and 4 to 7.
constexpr std::int32_t newerScenarioFirst = 0x53524556;  // "VERS"
constexpr std::int32_t newerScenarioSecond = 0x004e4f49; // "ION\0"

struct Signature
{
    const char *bytes;
    std::size_t size;
    const char *kind;
};

// Pictures that land in a game file's place most often: the PNG files this
// program writes, and the other common formats.
const Signature pictureSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "a PNG image"},
    {"GIF87a", 6, "a GIF image"},
    {"GIF89a", 6, "a GIF image"},
    {"\xff\xd8\xff", 3, "a JPEG image"},
};

bool isTextByte(unsigned char byte)
{
    if (byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r')
        return true;
    return byte >= 0x20 && byte != 0x7f;
}

} // namespace

bool isNewerSavedGame(const KindMarker &marker)
{
    return marker.second >= firstNewerSavedGameVersion &&
           marker.second <= lastNewerSavedGameVersion;
}

bool isUnknownNewerSavedGame(const KindMarker &marker)
{
    return marker.second > lastNewerSavedGameVersion &&
           marker.second <= lastUnknownNewerSavedGameVersion;
}

bool isNewerScenario(const KindMarker &marker)
{
    return marker.first == newerScenarioFirst && marker.second == newerScenarioSecond;
}

const char *foreignFileKind(const std::string &head)
{
    // Pictures are tested before text: a head of just "GIF89a" is all printable and would pass as
    // text.
    for (const Signature &signature : pictureSignatures)
        if (head.size() >= signature.size &&
            std::memcmp(head.data(), signature.bytes, signature.size) == 0)
            return signature.kind;
    // Without this an empty head would pass the loop below and be called text.
    if (head.empty())
        return nullptr;
    for (const char byte : head)
        if (!isTextByte(static_cast<unsigned char>(byte)))
            return nullptr;
    return "a text file";
}
