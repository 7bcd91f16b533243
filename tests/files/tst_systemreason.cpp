/*
 * Tests the text that systemReason gives for an errno number, first one number at a time against
 * fixed words, then from eight threads at once against texts fetched beforehand on one thread. The
 * fixed words are the C library's English ones, so the tests count on its messages not being
 * translated.
 */
#include "files/systemreason.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

// The system's words for a failure, as every message of the native programs
// shows them.
class TestSystemReason : public QObject
{
    Q_OBJECT

private slots:
    void words_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << ENOENT << "No such file or directory";
        QTest::newRow("full") << ENOSPC << "No space left on device";
        QTest::newRow("forbidden") << EACCES << "Permission denied";
        QTest::newRow("too large") << EFBIG << "File too large";
        QTest::newRow("a folder") << EISDIR << "Is a directory";
        // Numbers without a message carry the number itself in their text, sign included.
        QTest::newRow("unknown") << 54321 << "Unknown error 54321";
        QTest::newRow("negative") << -7 << "Unknown error -7";
    }

    void words()
    {
        QFETCH(int, error);
        QFETCH(QString, words);
        QCOMPARE(systemReason(error), words);
    }

    // Threads asking at once, known and unknown numbers mixed, each get the
    // words of their own number, never another thread's.
    void fromManyThreadsAtOnce()
    {
        const std::vector<int> errors = {ENOENT, ENOSPC, 70001, 70002, EACCES, 70003, EIO, 70004};
        std::vector<QString> expected;
        // Fetched before any thread starts; afterwards the threads only read this list.
        for (int error : errors)
            expected.push_back(systemReason(error));
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < errors.size(); ++t) {
            // The index is copied because the loop goes on changing it; the rest is captured by
            // reference and outlives the threads, which are joined below.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20000; ++round) {
                    // Mismatches are only counted here and judged after the join, on the test's
                    // own thread.
                    if (systemReason(errors[t]) != expected[t])
                        ++mismatches;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
        // Ties the list to a known text, since the threads compare systemReason only with its own
        // earlier answers.
        QCOMPARE(expected[2], QStringLiteral("Unknown error 70001"));
    }
};

QTEST_GUILESS_MAIN(TestSystemReason)
#include "tst_systemreason.moc"
