#include "cli/outputplan.h"

#include "files/filestamp.h"
#include "files/pathbytes.h"
#include "files/pathtext.h"
#include "files/workqueue.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace {

// A file's identity: its device and inode.
struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

size_t qHash(const FileId &id, size_t seed = 0)
{
    return qHashMulti(seed, quint64(id.device), quint64(id.inode));
}

bool identify(const QByteArray &path, FileId *id)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return false;
    *id = {info.st_dev, info.st_ino};
    return true;
}

// One key per output file: the folder's identity (or, for a folder that does
// not exist, its spelling) and the name in it. Each folder is looked up once.
class OutputKeys
{
public:
    QByteArray keyFor(const QByteArray &outputPath)
    {
        const QByteArray folder = folderPartOf(outputPath);
        auto known = folders.constFind(folder);
        if (known == folders.constEnd()) {
            FileId id{};
            const QByteArray key = identify(folder.isEmpty() ? QByteArrayLiteral(".") : folder, &id)
                                       ? QByteArray::number(quint64(id.device)) + ':' +
                                             QByteArray::number(quint64(id.inode))
                                       : "missing:" + folder;
            known = folders.insert(folder, key);
        }
        return *known + '/' + lastNameOf(outputPath);
    }

private:
    QHash<QByteArray, QByteArray> folders; // folder as spelled -> its key
};

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty() || folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

// Each image named after its input, in `folder` or next to the input. Inputs
// whose images would share a file take their whole file name; inputs that
// still share one all fail, each naming another of them.
void nameAfterInputs(const QList<QByteArray> &inputs, const QByteArray &folder,
                     QVector<PlannedOutput> &plan)
{
    const int count = int(inputs.size());
    OutputKeys keys;
    // Who would write which file: key -> the inputs, in input order.
    QVector<bool> wholeName(count, false);
    QVector<QByteArray> keyOf(count);
    QHash<QByteArray, QVector<int>> writers;
    for (int i = 0; i < count; ++i) {
        plan[i].path = pngNameFor(inputs[i], folder);
        keyOf[i] = keys.keyFor(plan[i].path);
        writers[keyOf[i]].append(i);
    }
    // Each input moves at most once, and only the files they move to need
    // another look.
    QVector<QByteArray> toCheck;
    for (auto it = writers.cbegin(); it != writers.cend(); ++it)
        if (it->size() > 1)
            toCheck.append(it.key());
    while (!toCheck.isEmpty()) {
        const QByteArray key = toCheck.takeLast();
        // A copy: moving inputs below may grow the table.
        const QVector<int> sharing = writers.value(key);
        if (sharing.size() < 2)
            continue;
        QVector<int> staying;
        for (int i : sharing) {
            if (wholeName[i]) {
                staying.append(i);
                continue;
            }
            wholeName[i] = true;
            plan[i].path = pngNameFor(inputs[i], folder, true);
            keyOf[i] = keys.keyFor(plan[i].path);
            QVector<int> &there = writers[keyOf[i]];
            // Kept in input order, so that reasons name the same input each run.
            there.insert(std::lower_bound(there.begin(), there.end(), i), i);
            if (there.size() > 1)
                toCheck.append(keyOf[i]);
        }
        writers[key] = staying;
    }
    for (int i = 0; i < count; ++i) {
        const QVector<int> &sharing = writers.value(keyOf[i]);
        if (sharing.size() < 2)
            continue;
        const int other = sharing.first() != i ? sharing.first() : sharing.at(1);
        plan[i].conflict = QStringLiteral("its output %1 would also be written for %2")
                               .arg(displayPath(plan[i].path), displayPath(inputs[other]));
    }
}

// An -o folder that does not exist fails every input before any is read,
// with what is wrong rather than what the write would run into.
void failIntoMissingFolder(const QByteArray &outputFolder, QVector<PlannedOutput> &plan)
{
    struct stat folderInfo;
    if (outputFolder.isEmpty() || ::stat(outputFolder.constData(), &folderInfo) == 0 ||
        errno != ENOENT)
        return;
    for (PlannedOutput &planned : plan)
        if (planned.conflict.isEmpty())
            planned.conflict = QStringLiteral("cannot write %1: the folder %2 does not exist")
                                   .arg(displayPath(planned.path), displayPath(outputFolder));
}

// No image replaces a game file of the run: compared by identity, so that
// another spelling, a hard link or a symbolic link is caught too. Each file
// is looked at on its own, on several threads at once, and with skipExisting
// each output is held against its input's stamp in the same look.
void failReplacedInputs(const QList<QByteArray> &inputs, int threads, bool skipExisting,
                        QVector<PlannedOutput> &plan)
{
    const int count = int(inputs.size());
    const size_t items = size_t(count);
    std::vector<FileId> inputId(items);
    std::vector<FileId> outputId(items);
    std::vector<char> inputKnown(items, 0);
    std::vector<char> outputKnown(items, 0);
    // The threads reach the entries through one pointer, taken here, rather
    // than through the vector, whose non-const access may detach it.
    PlannedOutput *const entries = plan.data();
    runInParallel(count, threads, [&](int i) {
        inputKnown[size_t(i)] = identify(inputs[i], &inputId[size_t(i)]);
        PlannedOutput &planned = entries[i];
        if (planned.conflict.isEmpty()) {
            outputKnown[size_t(i)] = identify(planned.path, &outputId[size_t(i)]);
            planned.nameFree = !outputKnown[size_t(i)] && errno == ENOENT && planned.path != "-";
        }
        planned.upToDate = skipExisting && outputKnown[size_t(i)] && planned.path != "-" &&
                           isUpToDate(planned.path, inputs[i]);
    });
    QHash<FileId, int> inputIds;
    for (int i = 0; i < count; ++i)
        if (inputKnown[size_t(i)] && !inputIds.contains(inputId[size_t(i)]))
            inputIds.insert(inputId[size_t(i)], i);
    for (int i = 0; i < count; ++i) {
        if (!outputKnown[size_t(i)])
            continue;
        const auto input = inputIds.constFind(outputId[size_t(i)]);
        if (input != inputIds.constEnd())
            plan[i].conflict = QStringLiteral("the output %1 would replace the input file %2")
                                   .arg(displayPath(plan[i].path), displayPath(inputs[*input]));
    }
}

} // namespace

QByteArray pngNameFor(const QByteArray &input, const QByteArray &folder, bool wholeName)
{
    const QByteArray fileName = lastNameOf(input);
    const qsizetype dot = wholeName ? -1 : fileName.lastIndexOf('.');
    const QByteArray name = (dot > 0 ? fileName.left(dot) : fileName) + ".png";
    // Into the folder, or next to the file, spelled the way the user spelled it.
    return joined(folder.isEmpty() ? folderPartOf(input) : folder, name);
}

QVector<PlannedOutput> planOutputs(const QList<QByteArray> &inputs, const QByteArray &output,
                                   bool asFolder, int threads, bool skipExisting)
{
    QVector<PlannedOutput> plan(int(inputs.size()));
    struct stat outputInfo;
    // A path that ends in a slash can only name a folder.
    const bool intoFolder =
        !output.isEmpty() &&
        (asFolder || output.endsWith('/') ||
         (::stat(output.constData(), &outputInfo) == 0 && S_ISDIR(outputInfo.st_mode)));
    if (output.isEmpty() || intoFolder) {
        nameAfterInputs(inputs, intoFolder ? output : QByteArray(), plan);
    } else {
        for (PlannedOutput &planned : plan)
            planned.path = output;
    }
    failIntoMissingFolder(intoFolder ? output : folderPartOf(output), plan);
    failReplacedInputs(inputs, threads, skipExisting, plan);
    for (PlannedOutput &planned : plan) {
        if (!planned.conflict.isEmpty()) {
            planned.path.clear();
            planned.upToDate = false;
        }
    }
    return plan;
}
