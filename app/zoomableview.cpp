#include "app/zoomableview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace {

// The picture with every pixel as factor x factor pixels, an 8-bit indexed
// one with its colour table, any other by Qt's own scaling without filtering.
QImage enlarged(const QImage &image, int factor)
{
    if (factor <= 1 || image.isNull())
        return image;
    if (image.format() != QImage::Format_Indexed8)
        return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage result(image.width() * factor, image.height() * factor, QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(image.colorTable());
    for (int y = 0; y < image.height(); ++y) {
        const uchar *source = image.constScanLine(y);
        uchar *first = result.scanLine(y * factor);
        for (int x = 0; x < image.width(); ++x)
            std::memset(first + x * factor, source[x], size_t(factor));
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(result.scanLine(y * factor + copy), first, size_t(result.width()));
    }
    return result;
}

} // namespace

ZoomableView::ZoomableView(QLabel *imageLabel, QWidget *parent)
    : QScrollArea(parent), label(imageLabel)
{
    // No frame and the window's own background, so that at zoom 1 the window
    // looks as it does with the label as its central widget.
    setFrameShape(QFrame::NoFrame);
    // The label takes the picture's size (at least its own minimum) and sits
    // centred while it is smaller than the view; when it is larger, the scroll
    // bars appear. The view does not resize it to its own size: the label's
    // fixed minimum would then keep it from ever growing past the view.
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setWidget(label);
    label->adjustSize();
    label->installEventFilter(this);
    // The window keeps room for the label's minimum, as when the label was
    // its central widget, so scroll bars only ever come for a large picture.
    setMinimumSize(label->minimumSize());
}

// The label is only resized, never moved back to the top left: a picture of
// the same size as the one before leaves the scroll bars where they were.
void ZoomableView::showImage(const QImage &picture)
{
    image = picture;
    showsImage = true;
    const int fit = fitMode ? fittingZoom() : 0;
    if (fit > 0 && fit != zoomStep) {
        zoomStep = fit;
        updatePicture();
        emit zoomChanged(zoomStep);
    } else {
        updatePicture();
    }
}

void ZoomableView::showText(const QString &text)
{
    image = QImage();
    showsImage = false;
    label->setText(text);
    label->adjustSize();
    updateCursor();
}

QRect ZoomableView::pictureRect() const
{
    if (!showsImage || image.isNull())
        return QRect();
    // In device pixels the picture is exactly zoom x its size; the label's
    // logical size rounds that up.
    const qreal ratio = label->devicePixelRatioF();
    const QSize shown = image.size() * zoomStep;
    const QSize logical(int(std::ceil(shown.width() / ratio)),
                        int(std::ceil(shown.height() / ratio)));
    const QPoint at((label->width() - logical.width()) / 2,
                    (label->height() - logical.height()) / 2);
    return QRect(at, logical);
}

bool ZoomableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label && event->type() == QEvent::Paint && showsImage) {
        paintPicture(static_cast<QPaintEvent *>(event)->rect());
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

// Only the image pixels under the exposed part are enlarged, each to exactly
// zoom x zoom device pixels (nearest neighbour, no smoothing), and drawn at
// whole device pixels.
void ZoomableView::paintPicture(const QRect &exposed)
{
    const QRect picture = pictureRect();
    const QRect part = exposed.intersected(picture);
    if (part.isEmpty())
        return;
    const qreal ratio = label->devicePixelRatioF();
    // The exposed part in device pixels from the picture's corner, widened to
    // whole image pixels.
    const QPoint from = part.topLeft() - picture.topLeft();
    const int left = qMax(0, int(std::floor(from.x() * ratio)) / zoomStep);
    const int top = qMax(0, int(std::floor(from.y() * ratio)) / zoomStep);
    const int right =
        qMin(image.width(), int(std::ceil((from.x() + part.width()) * ratio)) / zoomStep + 1);
    const int bottom =
        qMin(image.height(), int(std::ceil((from.y() + part.height()) * ratio)) / zoomStep + 1);
    if (right <= left || bottom <= top)
        return;
    const QImage piece = image.copy(left, top, right - left, bottom - top);
    QImage shown = enlarged(piece, zoomStep);
    if (shown.isNull())
        return;
    shown.setDevicePixelRatio(ratio);
    QPainter painter(label);
    painter.setClipRect(part);
    painter.drawImage(
        QPointF(picture.left() + left * zoomStep / ratio, picture.top() + top * zoomStep / ratio),
        shown);
}

QImage ZoomableView::zoomedImage() const
{
    if (!showsImage || image.isNull())
        return QImage();
    return enlarged(image, zoomStep);
}

void ZoomableView::setZoom(int zoom)
{
    zoom = qBound(minimumZoom, zoom, maximumZoom);
    if (zoom == zoomStep)
        return;
    zoomStep = zoom;
    if (showsImage)
        updatePicture();
    emit zoomChanged(zoomStep);
}

void ZoomableView::zoomIn()
{
    setFitMode(false);
    setZoom(zoomStep + 1);
}

void ZoomableView::zoomOut()
{
    setFitMode(false);
    setZoom(zoomStep - 1);
}

void ZoomableView::actualSize()
{
    setFitMode(false);
    setZoom(1);
}

void ZoomableView::setFitMode(bool on)
{
    if (on == fitMode)
        return;
    fitMode = on;
    if (fitMode)
        fitToWindow();
    emit fitModeChanged(fitMode);
}

int ZoomableView::fittingZoom() const
{
    if (!showsImage || image.isNull())
        return 0;
    // The room there is, in device pixels, with no scroll bars shown.
    const qreal ratio = devicePixelRatioF();
    const QSize room = maximumViewportSize();
    const int across = int(room.width() * ratio) / image.width();
    const int down = int(room.height() * ratio) / image.height();
    return qBound(minimumZoom, qMin(across, down), maximumZoom);
}

void ZoomableView::fitToWindow()
{
    const int fit = fittingZoom();
    if (fit > 0)
        setZoom(fit);
}

void ZoomableView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (fitMode)
        fitToWindow();
    updateCursor();
}

void ZoomableView::mousePressEvent(QMouseEvent *event)
{
    const bool scrolls = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    if (event->button() != Qt::LeftButton || !scrolls) {
        QScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    dragFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ZoomableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging) {
        QScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - dragFrom;
    dragFrom = at;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void ZoomableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging || event->button() != Qt::LeftButton) {
        QScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    updateCursor();
    event->accept();
}

// An open hand says that the picture can be dragged.
void ZoomableView::updateCursor()
{
    if (dragging)
        return;
    const bool scrolls = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    if (scrolls)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void ZoomableView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelDelta = 0;
        QScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120 units; fine-grained wheels send less at a time.
    wheelDelta += event->angleDelta().y();
    while (wheelDelta >= 120) {
        wheelDelta -= 120;
        zoomIn();
    }
    while (wheelDelta <= -120) {
        wheelDelta += 120;
        zoomOut();
    }
    event->accept();
}

void ZoomableView::updatePicture()
{
    // The label keeps at least its minimum and takes the picture's size; a
    // picture without pixels shows as an empty label.
    label->clear();
    const qreal ratio = label->devicePixelRatioF();
    const QSize shown = image.size() * zoomStep;
    const QSize logical(int(std::ceil(shown.width() / ratio)),
                        int(std::ceil(shown.height() / ratio)));
    label->resize(logical.expandedTo(label->minimumSize()));
    label->update();
    updateCursor();
}
