#ifndef ORVINDEL_TESTS_SUPPORT_HOSTILENAMES_H
#define ORVINDEL_TESTS_SUPPORT_HOSTILENAMES_H

#include <QByteArray>
#include <QList>

// Names and texts that have broken programs like ours before. Every command
// and the window take the same rows, so that a name which one of them handles
// is handled by all.

struct HostileName
{
    const char *row;  // the test row's name
    QByteArray bytes; // the name as the file system holds it (no suffix, no '/')
};

// File and folder names that are not valid UTF-8: the system knows them by
// these exact bytes, and a decoding to text and back would lose them.
inline QList<HostileName> nonUtf8Names()
{
    return {
        {"Latin-1 letter", QByteArray("lat\xe9")},
        {"lone continuation byte", QByteArray("a\x80z")},
        {"cut multibyte sequence", QByteArray("caf\xc3")},
        {"overlong slash", QByteArray("\xc0\xaf")},
        {"no UTF-8 at all", QByteArray("\xff\xfe")},
    };
}

// Names and texts with the markers that QString::arg substitutes: a message
// made with chained arg() calls would replace them with later arguments.
inline QList<HostileName> percentTexts()
{
    return {
        {"marker in the middle", QByteArray("a%1b")}, {"high markers", QByteArray("Rex %4 %5")},
        {"localised marker", QByteArray("%L1 %L2")},  {"double percent", QByteArray("%%1")},
        {"percent at the end", QByteArray("100%")},
    };
}

// Texts from a game file that must never reach a terminal as they are: an
// escape sequence that retitles the window and clears the screen, a bell and
// a carriage return that would overwrite the line.
inline QList<HostileName> terminalTexts()
{
    return {
        {"title and clear", QByteArray("\x1b]0;PWNED\x07\x1b[2J")},
        {"colour", QByteArray("\x1b[31mred\x1b[0m")},
        {"carriage return", QByteArray("ok\rgone")},
        {"newline", QByteArray("two\nlines")},
    };
}

#endif
