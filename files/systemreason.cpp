#include "files/systemreason.h"

#include <cstring>

namespace {

// strerror_r comes in two forms, and which one the C library declares depends
// on the feature macros: the GNU one returns the words (often a text of the
// library's own, not the buffer), the XSI one fills the buffer and returns 0 or
// an error number. Overloading on the result picks the right reading of each.
[[maybe_unused]] const char *wordsOf(const char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *wordsOf(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

QString systemReason(int error)
{
    char buffer[256] = {};
    const char *words = wordsOf(::strerror_r(error, buffer, sizeof(buffer)), buffer);
    if (!words || !*words)
        return QStringLiteral("Unknown error %1").arg(error);
    return QString::fromLocal8Bit(words);
}
