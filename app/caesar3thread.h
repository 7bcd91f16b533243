#ifndef ORVINDEL_APP_CAESAR3THREAD_H
#define ORVINDEL_APP_CAESAR3THREAD_H

#include "gamefile/filefacts.h"
#include "job/minimapjob.h"

#include <QMetaType>
#include <QString>
#include <QThread>

class IndexedImage;

// One load of one game file on a thread of its own. It emits factsRead with
// what the file says about itself, then exactly one of imageDone (the receiver
// takes the image) or error(), and then QThread's finished().
class Caesar3Thread : public QThread
{
    Q_OBJECT

public:
    // The path as text; bytes that are not valid UTF-8 travel as argumentText
    // gives them.
    explicit Caesar3Thread(const QString &path);
    ~Caesar3Thread() override;

    // What the load found beside the picture, and why it failed. Both are set
    // before imageDone or error() is emitted, so a receiver of either may read
    // them; they do not change afterwards.
    MapFacts mapFacts() const { return foundMap; }
    QString failureReason() const { return failure; }

signals:
    // The facts of the load, read in the same pass as the minimap: as much as
    // could be read, and in fileFacts.error why the rest could not.
    void factsRead(const FileFacts &fileFacts);
    void imageDone(IndexedImage *image);
    void error();

protected:
    void run() override;

private:
    QString path;
    MapFacts foundMap;
    QString failure;
};

Q_DECLARE_METATYPE(FileFacts)

#endif
