// Saving the minimap shown in the window as a PNG file.

#include "app/orvindel.h"

#include "app/savename.h"
#include "render/pngfile.h"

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
