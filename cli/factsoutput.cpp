/*
 * Turns the facts read from a game file into two forms: JSON members to be spliced into a larger
 * object, and an indented block of text for people. Both decode the file's strings with the
 * encoding named in the facts; the JSON then quotes them, while the text escapes them for display.
 * Both take the goals from one shared list, so a goal appears in both forms or in neither. City
 * facts are used only when the caller says the file is a saved game, even if the facts hold some.
 * Nothing is kept between calls.
 */
#include "cli/factsoutput.h"

#include "cli/renderfile.h"
#include "files/pathtext.h"
#include "qt/textdecoding.h"
#include "words/factwords.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// Members in a fixed, readable order (QJsonObject would sort them).
class JsonObject
{
public:
    // Takes a value that is already finished JSON, such as a nested object, and stores it
    // unquoted; the other overloads convert their value and end here. The key is not escaped, so
    // it must be plain text.
    JsonObject &add(const char *key, const QByteArray &value)
    {
        // An empty buffer means this is the first member: adding startYear -222 gives
        // {"startYear":-222 and the next member begins with a comma.
        text += (text.isEmpty() ? "{\"" : ",\"") + QByteArray(key) + "\":" + value;
        return *this;
    }
    // Callers cast their qint32 values to qint64, because a plain int would convert equally well
    // to bool and the call would be ambiguous.
    JsonObject &add(const char *key, qint64 value) { return add(key, QByteArray::number(value)); }
    JsonObject &add(const char *key, const QString &value) { return add(key, jsonString(value)); }
    JsonObject &add(const char *key, bool value)
    {
        // The QByteArray wrapper matters: a bare const char * prefers the conversion to bool, so
        // the call would pick this same overload and recurse without end.
        return add(key, QByteArray(value ? "true" : "false"));
    }
    QByteArray json() const { return text.isEmpty() ? QByteArray("{}") : text + '}'; }

private:
    // The members so far, with the opening brace but never the closing one, which json() adds to
    // its result only; more members can therefore follow a call of json().
    QByteArray text;
};

// The goals that apply, in a fixed order, with their JSON keys and their words.
struct Goal
{
    // Both pointers refer to string literals, so a Goal stays valid after the list that made it is
    // gone.
    const char *key;
    const char *words;
    qint32 value;
};

QList<Goal> goalsOf(const WinCriteria &criteria)
{
    QList<Goal> goals;
    // The rows hold references into the criteria, so they cost no copies but must not outlive this
    // call; the returned goals carry their own values.
    const struct
    {
        const char *key;
        const char *words;
        const std::optional<qint32> &value;
    } all[] = {{"culture", "culture", criteria.culture},
               {"prosperity", "prosperity", criteria.prosperity},
               {"peace", "peace", criteria.peace},
               {"favour", "favour", criteria.favour},
               {"population", "population", criteria.population},
               {"timeLimitYears", "time limit in years", criteria.timeLimitYears},
               {"survivalYears", "survive years", criteria.survivalYears}};
    // Presence decides, not the number: a goal that is set to 0 is still listed.
    for (const auto &goal : all)
        if (goal.value)
            goals.append({goal.key, goal.words, *goal.value});
    return goals;
}

QByteArray scenarioJson(const ScenarioFacts &scenario, const std::string &encoding)
{
    JsonObject criteria;
    for (const Goal &goal : goalsOf(scenario.winCriteria))
        criteria.add(goal.key, qint64(goal.value));
    JsonObject object;
    object.add("briefDescription", decodedText(scenario.briefDescription, encoding))
        .add("startYear", qint64(scenario.startYear))
        .add("initialFunds", qint64(scenario.initialFunds))
        .add("romeSuppliesWheat", scenario.romeSuppliesWheat);
    // Absent where the file keeps them out of reach.
    if (scenario.requests)
        object.add("requests", qint64(*scenario.requests));
    if (scenario.invasions)
        object.add("invasions", qint64(*scenario.invasions));
    // Written even without goals, as an empty object {}, whereas an empty rank leaves its member
    // out.
    object.add("winCriteria", criteria.json());
    const QString rank = QString::fromStdString(rankWord(scenario.rank));
    if (!rank.isEmpty())
        object.add("rank", rank);
    return object.json();
}

QByteArray cityJson(const CityFacts &city, const std::string &encoding)
{
    JsonObject ratings;
    ratings.add("culture", qint64(city.ratings.culture))
        .add("prosperity", qint64(city.ratings.prosperity))
        .add("peace", qint64(city.ratings.peace))
        .add("favour", qint64(city.ratings.favour));
    JsonObject object;
    object.add("playerName", decodedText(city.playerName, encoding));
    if (city.scenarioNamePlaced)
        object.add("scenarioName", decodedText(city.scenarioName, encoding));
    object.add("year", qint64(city.year))
        .add("month", qint64(city.month))
        .add("population", qint64(city.population))
        .add("treasury", qint64(city.treasury))
        .add("taxRate", qint64(city.taxRate))
        .add("ratings", ratings.json());
    return object.json();
}

QString number(qint64 value)
{
    return QString::fromStdString(numberText(value));
}

QString counted(qint64 count, const CountNoun &noun)
{
    return QString::fromStdString(groupedCountText(count, noun));
}

QString year(qint32 value)
{
    return QString::fromStdString(yearText(value));
}

// Culture 10 and peace 20 become "goals culture 10, peace 20".
QString goalsText(const WinCriteria &criteria)
{
    QStringList parts;
    for (const Goal &goal : goalsOf(criteria))
        parts << QStringLiteral("%1 %2").arg(QLatin1String(goal.words), number(goal.value));
    return parts.isEmpty() ? QStringLiteral("no goals")
                           : QStringLiteral("goals ") + parts.join(", ");
}

} // namespace

// Each member starts with a comma, so the result fits only inside an object that already has a
// member and is not yet closed. It is empty when there is nothing to add. An error does not
// suppress the facts: both can appear together.
QByteArray factsJsonMembers(const FileFacts &facts, bool savedGame)
{
    QByteArray members;
    if (facts.hasScenario)
        members += ",\"scenario\":" + scenarioJson(facts.scenario, facts.textEncoding);
    if (savedGame && facts.hasCity)
        members += ",\"city\":" + cityJson(facts.city, facts.textEncoding);
    if (!facts.error.empty())
        members += ",\"factsError\":" + jsonString(QString::fromStdString(facts.error));
    return members;
}

// For example:
//   curses.sav: saved game, 80 x 80 tiles, northern climate
//     Mediolanum, 222 BC: Foothills of the Alps; 124 citizens, 3,232 denarii; goals culture 10, ...
//     governor The new governor, February 222 BC; tax 7%; ratings culture 0, prosperity 0, ...
//     from 222 BC; 0 requests and 4 invasions scheduled; no wheat from Rome; rank Aedile
// The file's own texts are escaped like its name, and every line is made in
// one step, so that no text of the file is read as a marker of the next.
QString describedFile(const QString &file, const MapFacts &map, const FileFacts &facts)
{
    QStringList lines;
    // The arg() overload that fills several places at once takes only strings, hence the number is
    // converted first; %3 stands twice and receives the same size.
    lines << QStringLiteral("%1: %2, %3 x %3 tiles, %4 climate")
                 .arg(file,
                      map.savedGame ? QStringLiteral("saved game") : QStringLiteral("scenario"),
                      QString::number(map.mapSize),
                      QString::fromStdString(climateName(map.climate)));
    const ScenarioFacts &scenario = facts.scenario;
    const CityFacts &city = facts.city;
    const bool haveCity = map.savedGame && facts.hasCity;
    // Decodes without escaping, so each use that goes into a line still needs displayText.
    const auto text = [&facts](const std::string &bytes) {
        return decodedText(bytes, facts.textEncoding);
    };
    if (facts.hasScenario || haveCity) {
        // The map's name: a saved game says it; a scenario, and a newer saved
        // game that keeps it where it is not read, is known by its file.
        const QString name = haveCity && city.scenarioNamePlaced
                                 ? displayText(text(city.scenarioName))
                                 : QFileInfo(file).completeBaseName();
        // A saved game shows its current year here and its starting year on the later scenario
        // line; a scenario has only the starting year, shown here.
        QString summary =
            QStringLiteral("%1, %2").arg(name, year(haveCity ? city.year : scenario.startYear));
        const QString description = text(scenario.briefDescription);
        if (facts.hasScenario && !description.isEmpty())
            summary += QStringLiteral(": ") + displayText(description);
        // Without a city the outer condition guarantees scenario facts, so the initial funds can
        // be used in the other branch without another test.
        if (haveCity)
            summary += QStringLiteral("; %1, %2")
                           .arg(counted(city.population, nouns::citizen),
                                counted(city.treasury, nouns::denarius));
        else
            summary += QStringLiteral("; %1 to start")
                           .arg(counted(scenario.initialFunds, nouns::denarius));
        if (facts.hasScenario)
            summary += QStringLiteral("; ") + goalsText(scenario.winCriteria);
        lines << summary;
    }
    // The percent sign after %3 is followed by a semicolon, not a digit, so it stays in the text
    // as the sign of the tax rate.
    if (haveCity)
        lines << QStringLiteral("governor %1, %2; tax %3%; ratings culture %4, prosperity %5, "
                                "peace %6, favour %7")
                     .arg(displayText(text(city.playerName)),
                          QString::fromStdString(dateText(city.month, city.year)),
                          QString::number(city.taxRate), QString::number(city.ratings.culture),
                          QString::number(city.ratings.prosperity),
                          QString::number(city.ratings.peace),
                          QString::number(city.ratings.favour));
    if (facts.hasScenario) {
        QStringList scheduled;
        if (scenario.requests)
            scheduled << counted(*scenario.requests, nouns::request);
        if (scenario.invasions)
            scheduled << counted(*scenario.invasions, nouns::invasion);
        // The line grows from this middle part outwards: the counts go in front, then the starting
        // year before them, and the rank goes at the end. With only 4 invasions known it reads "4
        // invasions scheduled; no wheat from Rome"; a known count of 0 is still printed.
        QString line = scenario.romeSuppliesWheat ? QStringLiteral("Rome supplies wheat")
                                                  : QStringLiteral("no wheat from Rome");
        if (!scheduled.isEmpty())
            line = scheduled.join(QStringLiteral(" and ")) + QStringLiteral(" scheduled; ") + line;
        if (map.savedGame)
            line = QStringLiteral("from %1; ").arg(year(scenario.startYear)) + line;
        const QString rank = QString::fromStdString(rankWord(scenario.rank));
        if (!rank.isEmpty())
            line += QStringLiteral("; rank ") + rank;
        lines << line;
    }
    if (!facts.error.empty())
        lines << QStringLiteral("facts: ") + displayText(QString::fromStdString(facts.error));
    // The separator indents every line but the first, so the file's name stands out at the left
    // margin, and the block ends with its own newline.
    return lines.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
}
