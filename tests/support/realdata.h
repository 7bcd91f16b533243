#ifndef ORVINDEL_TESTS_REALDATA_H
#define ORVINDEL_TESTS_REALDATA_H

#include <QDir>
#include <QString>
#include <QStringList>

// The players' game files live outside the repository; tests that use them skip
// with QSKIP(realDataMissing()) when the folder is absent.
inline QString realDataDir()
{
    return QStringLiteral(ORVINDEL_REAL_DATA_DIR);
}

inline bool haveRealData()
{
    return QDir(realDataDir()).exists(QStringLiteral("expected"));
}

// The open engines' newer saved games and scenarios, beside the real files.
inline QString newerFormatsDir()
{
    return realDataDir() + QStringLiteral("/../newer-formats");
}

inline bool haveNewerFormatFiles()
{
    return QDir(newerFormatsDir()).exists(QStringLiteral("expected"));
}

// File names (not paths) of the newer files with the given suffix, e.g. "*.svx".
inline QStringList newerFormatFiles(const QString &pattern)
{
    return QDir(newerFormatsDir()).entryList({pattern}, QDir::Files, QDir::Name);
}

inline const char *newerFormatsMissing()
{
    return "the open engines' newer files not found at ../shared/data/newer-formats (they are not "
           "part of the repository); skipping";
}

inline const char *realDataMissing()
{
    return "real game files not found at ../shared/data/real (they are not part of the "
           "repository); skipping";
}

// File names (not paths) of the real files with the given suffix, e.g. "*.sav".
inline QStringList realFiles(const QString &pattern)
{
    return QDir(realDataDir()).entryList({pattern}, QDir::Files, QDir::Name);
}

#endif
