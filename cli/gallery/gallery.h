#ifndef ORVINDEL_CLI_GALLERY_GALLERY_H
#define ORVINDEL_CLI_GALLERY_GALLERY_H

#include "cli/renderfile.h"
#include "files/pngfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// What a gallery is made of, and how its full pictures are drawn (at scale 2
// unless told otherwise).
struct GalleryOptions : PictureOptions
{
    GalleryOptions() { scale = 2; }
    explicit GalleryOptions(const PictureOptions &picture) : PictureOptions(picture) {}

    QByteArray folder;        // OUTDIR, as the system spells it: the page, catalogue and pictures
    QList<QByteArray> inputs; // game files and folders to search, as the system spells them
    bool withFiles = false;   // copy each game file into OUTDIR/files/ for download
    int jobs = 1;             // files drawn at once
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
