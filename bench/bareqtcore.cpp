// The yardstick for a command-line program that links QtCore alone: it reads
// the file it is given whole, as the renderer and the thumbnailer read a game
// file, and exits. Whatever one file's run costs beyond this is the program's
// own work and the libraries it loads beyond QtCore.

#include <QFile>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    return bytes.isEmpty() ? 1 : 0;
}
