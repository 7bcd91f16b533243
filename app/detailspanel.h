#ifndef ORVINDEL_APP_DETAILSPANEL_H
#define ORVINDEL_APP_DETAILSPANEL_H

#include <QDateTime>
#include <QDockWidget>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct FileFacts;
struct MapFacts;
struct WinCriteria;
class QFormLayout;
class QScrollArea;

// One line of the panel: what it is, and its value for a person to read.
struct DetailLine
{
    QString label;
    QString value;
    bool operator==(const DetailLine &other) const
    {
        return label == other.label && value == other.value;
    }
};

// The file a panel describes, as the file system gives it.
struct ShownFile
{
    QString name;     // without its folder, as the title shows it
    qint64 size = -1; // bytes; negative when unknown (no file lines then)
    QDateTime modified;
};

// A dock beside the minimap with what the file says about itself: for a
// scenario its description, start, size, climate, rank, funds and goals; for a
// saved game also the governor, the date, the citizens, the treasury and the
// ratings.
class DetailsPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit DetailsPanel(QWidget *parent = nullptr);

    // Shows the lines of a file that was read.
    void showFacts(const MapFacts &map, const FileFacts &facts, const ShownFile &file = {});
    // Shows that no file is shown.
    void clear();

    // What the panel lists for a file. Texts from the file are shown as they
    // are (never as markup); numbers are written in the user's locale.
    // A saved game shows each goal beside its rating, marked when it is met.
    static QList<DetailLine> describe(const MapFacts &map, const FileFacts &facts,
                                      const ShownFile &file = {});

    // "12 BC", "AD 14"; year 0 is "AD 0" as the game counts it.
    static QString yearText(qint32 year);
    // "March 256 BC"; a month outside 1 to 12 is left out.
    static QString dateText(qint32 month, qint32 year);
    static QString climateName(int climate);
    static QString rankName(qint32 rank);

    // The lines on show, in order.
    QList<DetailLine> lines() const { return shown; }

    // Remembers the minimap's room before the panel takes any of it.
    void setVisible(bool visible) override;

private:
    static QString number(qint64 value); // in the user's locale
    static QString denarii(qint64 value);
    // "Culture 65", one rating a line.
    static QString ratingLines(const QList<QPair<QString, qint32>> &ratings);
    // Every goal, or with `besideRatings` only those that have no rating.
    static QString goalsText(const WinCriteria &goals, bool besideRatings = false);
    // "57 of 60", "65 of 60 ✓"; the value alone when there is no goal.
    static QString againstGoal(qint64 value, const std::optional<qint32> &goal);
    void makeRoom();
    void showLines(const QList<DetailLine> &lines);

    QFormLayout *form;   // label and value, a line a row
    QScrollArea *scroll; // around the form
    QList<DetailLine> shown;
    int roomBefore = -1; // the central widget's width just before the panel opened
};

#endif
