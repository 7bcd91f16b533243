#ifndef ORVINDEL_APP_ZOOMABLEVIEW_H
#define ORVINDEL_APP_ZOOMABLEVIEW_H

#include <QImage>
#include <QScrollArea>

class QLabel;

// Shows the minimap in a label inside a scroll area, enlarged by a whole zoom
// step so that every tile stays sharp. At zoom 1 one image pixel takes one
// pixel of the screen (whatever the screen's device pixel ratio), and the label
// sits centred as if it were the window's central widget itself. The view
// holds the picture at its natural size only and paints the part that is
// exposed, enlarged for the moment of painting: a 324-pixel minimap at zoom 16
// would otherwise take 5,184 x 5,184 pixels of memory.
class ZoomableView : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int minimumZoom = 1;
    static constexpr int maximumZoom = 16;

    // Takes the label as its widget; the label keeps its own size and alignment.
    explicit ZoomableView(QLabel *label, QWidget *parent = nullptr);

    // Shows the picture at the current zoom. The scroll position is kept, so a
    // picture of the same size replaces the old one without a jump.
    void showImage(const QImage &image);
    // Shows a one-line text instead of a picture.
    void showText(const QString &text);

    int zoom() const { return zoomStep; }
    // In fit mode every picture, and the view at every size, takes the
    // largest whole step that fits (1 with scroll bars when even 1 does not).
    bool fitsToWindow() const { return fitMode; }
    // The picture as shown: every image pixel as zoom x zoom pixels; null when
    // no picture is shown. Built on each call, for Copy.
    QImage zoomedImage() const;
    // Where the label paints the picture, in the label's coordinates; empty
    // when it shows no picture or one without pixels.
    QRect pictureRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
public slots:
    void setZoom(int zoom); // clamped to minimumZoom..maximumZoom; keeps the mode
    // The explicit steps leave fit mode.
    void zoomIn();
    void zoomOut();
    void actualSize();
    void setFitMode(bool on);
    // The largest whole step at which the picture fits into the view without
    // scroll bars; zoom 1 when even that does not fit. No picture: no change.
    void fitToWindow();

signals:
    void zoomChanged(int zoom);
    void fitModeChanged(bool on);

protected:
    // Ctrl with the wheel zooms, one step per notch; without Ctrl it scrolls.
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Dragging with the left button pans a picture larger than the view.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updatePicture(); // sizes the label for the picture at the zoom and repaints it
    void paintPicture(const QRect &exposed);
    void updateCursor();
    // The largest whole step that fits; 0 when no picture is shown.
    int fittingZoom() const;

    QLabel *label;           // the widget of the scroll area, owned by it
    QImage image;            // the picture at natural size, perhaps without pixels
    bool showsImage = false; // the label shows `image`, not a text
    int zoomStep = 1;        // image pixels are drawn zoomStep x zoomStep
    int wheelDelta = 0;      // wheel movement with Ctrl not yet turned into a step
    bool fitMode = false;
    bool dragging = false;
    QPoint dragFrom; // where the drag last was, in the view's coordinates
};

#endif
