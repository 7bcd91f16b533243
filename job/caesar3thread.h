#ifndef ORVINDEL_JOB_CAESAR3THREAD_H
#define ORVINDEL_JOB_CAESAR3THREAD_H

#include "job/minimapjob.h"

#include <QString>
#include <QThread>

class IndexedImage;

// One load of one game file on a thread of its own. It emits exactly one of
// imageDone (the receiver takes the image) or error(), and then QThread's
// finished().
class Caesar3Thread : public QThread
{
    Q_OBJECT

public:
    explicit Caesar3Thread(const QString &path);
    ~Caesar3Thread() override;

    // What the load found beside the picture, and why it failed. Both are set
    // before imageDone or error() is emitted, so a receiver of either may read
    // them; they do not change afterwards.
    MapFacts mapFacts() const { return foundMap; }
    QString failureReason() const { return failure; }

signals:
    void imageDone(IndexedImage *image);
    void error();

protected:
    void run() override;

private:
    QString path;
    MapFacts foundMap;
    QString failure;
};

#endif
