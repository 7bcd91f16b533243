#ifndef ORVINDEL_TESTS_SUPPORT_TESTFOLDER_H
#define ORVINDEL_TESTS_SUPPORT_TESTFOLDER_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <ftw.h>
#include <stdio.h>

// The folder that each test function of a test works in: make() in init()
// gives a new, empty temporary folder, and remove() in cleanup() takes it away
// with everything in it, names that are not valid UTF-8 included (which
// QTemporaryDir cannot see to remove).
class TestFolder
{
public:
    // A new empty folder in place of the one before; false when none could be
    // made.
    bool make()
    {
        remove();
        dir = std::make_unique<QTemporaryDir>();
        return dir->isValid();
    }
    void remove()
    {
        if (!dir)
            return;
        if (dir->isValid())
            removeEverythingIn(QFile::encodeName(dir->path()));
        dir.reset();
    }
    ~TestFolder() { remove(); }

    QString path() const { return dir->path(); }
    QString filePath(const QString &name) const { return dir->filePath(name); }
    // The folder's path as the system spells it, with a '/' at the end.
    QByteArray bytes() const { return QFile::encodeName(dir->path()) + '/'; }

private:
    static void removeEverythingIn(const QByteArray &folder)
    {
        ::nftw(
            folder.constData(),
            [](const char *name, const struct stat *, int, FTW *) {
                ::remove(name);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    std::unique_ptr<QTemporaryDir> dir;
};

#endif
