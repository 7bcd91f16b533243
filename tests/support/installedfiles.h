#ifndef ORVINDEL_TESTS_INSTALLEDFILES_H
#define ORVINDEL_TESTS_INSTALLEDFILES_H

#include <QProcess>
#include <QStringList>
#include <QTest>

// Every file that cmake --install and the Debian package put in place, relative
// to the prefix: the programs, and what desktops read about them.
inline QStringList installedFiles()
{
    return {
        QStringLiteral("bin/orvindel"),
        QStringLiteral("bin/orvindel-render"),
        QStringLiteral("bin/orvindel-thumbnailer"),
        QStringLiteral("share/applications/net.orvindel.Orvindel.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/orvindel.svg"),
        QStringLiteral("share/icons/hicolor/16x16/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/22x22/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/24x24/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/32x32/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/48x48/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/64x64/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/128x128/apps/orvindel.png"),
        QStringLiteral("share/icons/hicolor/256x256/apps/orvindel.png"),
        QStringLiteral("share/mime/packages/orvindel.xml"),
        QStringLiteral("share/thumbnailers/orvindel.thumbnailer"),
        QStringLiteral("share/metainfo/net.orvindel.Orvindel.metainfo.xml"),
        QStringLiteral("share/doc/orvindel/copyright"),
        QStringLiteral("share/doc/orvindel/changelog.gz"),
        QStringLiteral("share/man/man1/orvindel.1.gz"),
        QStringLiteral("share/man/man1/orvindel-render.1.gz"),
        QStringLiteral("share/man/man1/orvindel-thumbnailer.1.gz"),
    };
}

// The programs among them.
inline bool isProgram(const QString &file)
{
    return file.startsWith(QLatin1String("bin/"));
}

// One test row for each installed program, by its name in a column "program":
// each of them has a manual page.
inline void addProgramRows()
{
    QTest::addColumn<QString>("program");
    for (const QString &file : installedFiles())
        if (isProgram(file))
            QTest::newRow(qPrintable(file.mid(4))) << file.mid(4);
}

// Installs the build into the prefix with cmake --install; empty when that
// worked, else what cmake said. Needs ORVINDEL_CMAKE_COMMAND.
inline QString installBuild(const QString &prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ORVINDEL_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(ORVINDEL_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(60000) || install.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("cmake --install did not finish");
    if (install.exitCode() != 0)
        return QString::fromLocal8Bit(install.readAll());
    return QString();
}

#endif
