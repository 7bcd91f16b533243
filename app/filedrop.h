#ifndef ORVINDEL_APP_FILEDROP_H
#define ORVINDEL_APP_FILEDROP_H

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

// Lets files from a file manager be dropped onto a window: a drag that carries
// a local file is accepted, and its drop reports the file. Anything else (text,
// folders, web addresses) is refused and changes nothing.
class FileDrop : public QObject
{
    Q_OBJECT

public:
    // Accepts drops on `target` and watches its drag events; owned by it.
    explicit FileDrop(QWidget *target);

    // The first local file that the drag carries; empty when there is none.
    static QString droppedFile(const QMimeData *data);

signals:
    void fileDropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
