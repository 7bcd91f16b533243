// Saving the minimap shown in the window as a PNG file.

#include "app/orvindel.h"

#include "app/savename.h"
#include "app/zoomableview.h"
#include "files/pngfile.h"
#include "render/scaledimage.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>

void Orvindel::save()
{
    if (!currentImage) {
        QMessageBox::critical(this, tr("Can't save nothing"),
                              tr("There's no image to save! Load a Caesar 3 file first."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    const QString target = QFileDialog::getSaveFileName(
        this, tr("Save Image"), suggestedSaveName(fileName), tr("PNG image (*.png)"));
    if (target.isEmpty())
        return;

    // The name is used as chosen, suffix or not. savePng writes the file whole
    // or not at all, so a failed save never damages a file that was there.
    if (savePng(*currentImage, target))
        statusBar()->showMessage(tr("Image saved"));
    else
        statusBar()->showMessage(tr("Failed to save image"));
}

// The picture as the view shows it, every pixel zoom x zoom, still a palette
// PNG; built only for the moment of writing.
void Orvindel::exportShownZoom()
{
    if (!currentImage)
        return;
    const int zoom = zoomView->zoom();
    QString suggested = suggestedSaveName(fileName);
    if (zoom > 1)
        suggested.insert(suggested.size() - 4, QStringLiteral("-%1x").arg(zoom));
    const QString target = QFileDialog::getSaveFileName(this, tr("Export at Shown Zoom"), suggested,
                                                        tr("PNG image (*.png)"));
    if (target.isEmpty())
        return;
    const IndexedImage zoomed = scaledImage(*currentImage, zoom);
    QString reason;
    if (!zoomed.isNull() && savePng(zoomed, target, &reason))
        statusBar()->showMessage(tr("Image saved at %1\u00d7").arg(zoom));
    else
        statusBar()->showMessage(
            tr("Failed to save image: %1")
                .arg(reason.isEmpty() ? tr("there is not enough memory for it") : reason));
}
