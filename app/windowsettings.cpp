/*
 * Copies the window's remembered state between a WindowSettings value and QSettings. Both
 * directions open the same store and spell out the same keys, so a key renamed in one must be
 * renamed in the other. Only the zoom is range-checked, and only on loading.
 */
#include "app/windowsettings.h"

#include "app/zoomableview.h"

#include <QSettings>

WindowSettings WindowSettings::load()
{
    const QSettings settings(QStringLiteral("Orvindel"), QStringLiteral("Orvindel"));
    WindowSettings loaded;
    loaded.geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
    loaded.dockState = settings.value(QStringLiteral("window/docks")).toByteArray();
    bool isNumber = false;
    const int zoom = settings.value(QStringLiteral("view/zoom"), 1).toInt(&isNumber);
    // Stored text such as "abc" fails the conversion and gives 1; a number outside the view's
    // limits moves to the nearer limit.
    loaded.zoom = isNumber ? qBound(ZoomableView::minimumZoom, zoom, ZoomableView::maximumZoom) : 1;
    loaded.fitMode = settings.value(QStringLiteral("view/fit"), true).toBool();
    loaded.detailsShown = settings.value(QStringLiteral("view/details"), false).toBool();
    loaded.lastFolder = settings.value(QStringLiteral("files/lastFolder")).toString();
    loaded.recentFiles = settings.value(QStringLiteral("files/recent")).toStringList();
    return loaded;
}

void WindowSettings::save() const
{
    // Changes may stay in memory until this object is destroyed at the end of the function, which
    // writes them out.
    QSettings settings(QStringLiteral("Orvindel"), QStringLiteral("Orvindel"));
    settings.setValue(QStringLiteral("window/geometry"), geometry);
    settings.setValue(QStringLiteral("window/docks"), dockState);
    settings.setValue(QStringLiteral("view/zoom"), zoom);
    settings.setValue(QStringLiteral("view/fit"), fitMode);
    settings.setValue(QStringLiteral("view/details"), detailsShown);
    settings.setValue(QStringLiteral("files/recent"), recentFiles);
    settings.setValue(QStringLiteral("files/lastFolder"), lastFolder);
}
