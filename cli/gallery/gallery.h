#ifndef ORVINDEL_CLI_GALLERY_GALLERY_H
#define ORVINDEL_CLI_GALLERY_GALLERY_H

#include "files/pngfile.h"
#include "gamefile/factsreader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// What a gallery is made of and how its pictures are drawn.
struct GalleryOptions
{
    QByteArray folder;        // OUTDIR, as the system spells it: the page, catalogue and pictures
    QList<QByteArray> inputs; // game files and folders to search, as the system spells them
    int scale = 2;            // the full pictures at this scale...
    int size = 0;             // ...or, when > 0, fitted into size x size pixels
    bool figures = true;      // draw the figure overlay of saved games
    bool withFiles = false;   // copy each game file into OUTDIR/files/ for download
    int jobs = 1;             // files drawn at once
    PngCompression compression = PngCompression::Default;
    QByteArray textEncoding = defaultTextEncoding; // the code page of the files' texts
};

struct GalleryFailure
{
    QString file; // as printed: see displayPath
    QString reason;
};

struct GalleryResult
{
    QString error;                    // non-empty: the gallery itself could not be written, and why
    int files = 0;                    // entries in the catalogue
    int drawn = 0;                    // files read and drawn in this run
    int kept = 0;                     // files unchanged since the last run, taken from it
    QVector<GalleryFailure> failures; // in catalogue order
};

// Builds or brings up to date the gallery in options.folder from the game files
// that the inputs name or hold in their folders (see findGameFiles). A file whose
// stamp (see FileStamp) is that of the last run with the same settings keeps its
// entry and pictures; the others are drawn, and the pictures of files no longer
// listed or failed are removed once the new page is written. The page, the
// catalogue and the record of what was drawn are each written whole or not at
// all. OUTDIR may be a link; inside it no link is followed, and only the
// gallery's own names are ever replaced or removed. One run at a time: a second
// one on the same OUTDIR fails at once. With withFiles, each game file read is
// copied into OUTDIR/files/ under its pictures' name, kept in step with the
// files as the pictures are; without it, copies of an earlier run are removed.
GalleryResult buildGallery(const GalleryOptions &options);

#endif
