#include "app/detailspanel.h"

#include "gamefile/filefacts.h"
#include "job/minimapjob.h"
#include "qt/textdecoding.h"
#include "words/factwords.h"

#include <QAction>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A word of the program's wording, through the translation like the panel's own
// texts.
QString translated(const char *word)
{
    return QCoreApplication::translate("DetailsPanel", word);
}

QString translated(const std::string &word)
{
    return translated(word.c_str());
}

} // namespace

DetailsPanel::DetailsPanel(QWidget *parent) : QDockWidget(tr("Details"), parent)
{
    setObjectName(QStringLiteral("details"));
    auto *content = new QWidget;
    form = new QFormLayout(content);
    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The panel is as wide as its lines (see showLines), so it scrolls only
    // up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    setWidget(scroll);
    clear();
    connect(toggleViewAction(), &QAction::triggered, this, [this](bool opened) {
        if (opened)
            makeRoom();
    });
}

void DetailsPanel::setVisible(bool visible)
{
    auto *mainWindow = qobject_cast<QMainWindow *>(parentWidget());
    if (visible && isHidden() && mainWindow && mainWindow->centralWidget())
        roomBefore = mainWindow->centralWidget()->width();
    QDockWidget::setVisible(visible);
}

// Opened by the user, the panel widens the window by the room it takes instead
// of taking that room from the minimap.
void DetailsPanel::makeRoom()
{
    auto *mainWindow = qobject_cast<QMainWindow *>(parentWidget());
    if (!mainWindow || !mainWindow->centralWidget() || !mainWindow->layout() || isFloating() ||
        mainWindow->isMaximized() || mainWindow->isFullScreen())
        return;
    // The panel gets the width it asks for; the window grows until the
    // minimap's room is what it was before.
    QWidget *central = mainWindow->centralWidget();
    // Showing the panel may already have squeezed the minimap: the room it had.
    const int before = roomBefore >= 0 ? roomBefore : central->width();
    const int wanted = sizeHint().width();
    mainWindow->resize(mainWindow->width() + wanted, mainWindow->height());
    mainWindow->resizeDocks({this}, {wanted}, Qt::Horizontal);
    mainWindow->layout()->activate();
    mainWindow->resize(mainWindow->width() + before - central->width(), mainWindow->height());
    mainWindow->layout()->activate();
    // And taller, when the lines need it, so that they show without scrolling
    // (as far as the screen allows).
    const int missing = form->sizeHint().height() - scroll->viewport()->height();
    if (missing > 0) {
        const int screenHeight = mainWindow->screen()->availableGeometry().height();
        mainWindow->resize(mainWindow->width(), qMin(mainWindow->height() + missing,
                                                     qMax(mainWindow->height(), screenHeight)));
    }
}

void DetailsPanel::showFacts(const MapFacts &map, const FileFacts &facts, const ShownFile &file)
{
    showLines(describe(map, facts, file));
}

void DetailsPanel::clear()
{
    showLines({{tr("File"), tr("none shown")}});
}

QList<DetailLine> DetailsPanel::describe(const MapFacts &map, const FileFacts &facts,
                                         const ShownFile &file)
{
    QList<DetailLine> lines;
    if (file.size >= 0) {
        lines.append({tr("File"), file.name});
        lines.append({tr("Size"), tr("%1 %2").arg(number(file.size),
                                                  translated(countWord(file.size, nouns::byte)))});
        if (file.modified.isValid())
            lines.append({tr("Modified"), QLocale().toString(file.modified, QLocale::ShortFormat)});
    }
    lines.append({tr("Kind"), map.savedGame ? tr("Saved game") : tr("Scenario")});
    lines.append({tr("Map size"), tr("%1 \u00d7 %1 tiles").arg(number(map.mapSize))});
    lines.append({tr("Climate"), climateName(map.climate)});

    if (facts.hasScenario) {
        const ScenarioFacts &scenario = facts.scenario;
        lines.append(
            {tr("Description"), decodedText(scenario.briefDescription, facts.textEncoding)});
        lines.append({tr("Start"), yearText(scenario.startYear)});
        lines.append({tr("Rank"), rankName(scenario.rank)});
        lines.append({tr("Initial funds"), denarii(scenario.initialFunds)});
        // A newer file may keep these where they are not read.
        lines.append(
            {tr("Requests"), scenario.requests ? number(*scenario.requests) : tr("not available")});
        lines.append({tr("Invasions"),
                      scenario.invasions ? number(*scenario.invasions) : tr("not available")});
        // A city's goals stand beside its ratings; what has no rating stays.
        const bool besideRatings = map.savedGame && facts.hasCity;
        const QString goals = goalsText(scenario.winCriteria, besideRatings);
        if (!besideRatings || !goals.isEmpty())
            lines.append({tr("Goals"), goals.isEmpty() ? tr("none") : goals});
    } else {
        lines.append({tr("Scenario"), tr("not available")});
    }

    if (map.savedGame) {
        if (facts.hasCity) {
            const CityFacts &city = facts.city;
            const WinCriteria goals =
                facts.hasScenario ? facts.scenario.winCriteria : WinCriteria();
            lines.append({tr("Governor"), decodedText(city.playerName, facts.textEncoding)});
            lines.append(
                {tr("Scenario name"), city.scenarioNamePlaced
                                          ? decodedText(city.scenarioName, facts.textEncoding)
                                          : tr("not available")});
            lines.append({tr("Date"), dateText(city.month, city.year)});
            lines.append({tr("Population"), againstGoal(city.population, goals.population)});
            lines.append({tr("Treasury"), denarii(city.treasury)});
            lines.append({tr("Tax rate"), tr("%1%").arg(number(city.taxRate))});
            const QStringList ratings = {
                tr("Culture %1").arg(againstGoal(city.ratings.culture, goals.culture)),
                tr("Prosperity %1").arg(againstGoal(city.ratings.prosperity, goals.prosperity)),
                tr("Peace %1").arg(againstGoal(city.ratings.peace, goals.peace)),
                tr("Favour %1").arg(againstGoal(city.ratings.favour, goals.favour))};
            lines.append({tr("Ratings"), ratings.join(QLatin1Char('\n'))});
        } else {
            lines.append({tr("City"), tr("not available")});
        }
    }
    if (!facts.error.empty())
        lines.append({tr("Not read"), QString::fromStdString(facts.error)});
    return lines;
}

QString DetailsPanel::yearText(qint32 year)
{
    return translated(yearPattern(year)).arg(yearNumber(year));
}

QString DetailsPanel::dateText(qint32 month, qint32 year)
{
    const std::string word = monthWord(month);
    if (word.empty())
        return yearText(year);
    return tr("%1 %2").arg(translated(word), yearText(year));
}

QString DetailsPanel::climateName(int climate)
{
    const std::string word = climateWord(climate);
    return word.empty() ? translated(unknownPattern).arg(climate) : translated(word);
}

QString DetailsPanel::rankName(qint32 rank)
{
    const std::string word = rankWord(rank);
    return word.empty() ? translated(unknownPattern).arg(rank) : translated(word);
}

QString DetailsPanel::number(qint64 value)
{
    return QLocale().toString(value);
}

QString DetailsPanel::denarii(qint64 value)
{
    return tr("%1 %2").arg(number(value), translated(countWord(value, nouns::denarius)));
}

// "Culture 65", one goal or rating a line.
QString DetailsPanel::ratingLines(const QList<QPair<QString, qint32>> &ratings)
{
    QStringList lines;
    for (const auto &rating : ratings)
        lines << QStringLiteral("%1 %2").arg(rating.first, number(rating.second));
    return lines.join(QLatin1Char('\n'));
}

QString DetailsPanel::againstGoal(qint64 value, const std::optional<qint32> &goal)
{
    if (!goal)
        return number(value);
    if (value >= *goal)
        return tr("%1 of %2 \u2713").arg(number(value), number(*goal));
    return tr("%1 of %2").arg(number(value), number(*goal));
}

QString DetailsPanel::goalsText(const WinCriteria &goals, bool besideRatings)
{
    QStringList lines;
    // Beside the ratings, the ratings and the population carry their goals.
    if (!besideRatings) {
        QList<QPair<QString, qint32>> ratings;
        if (goals.culture)
            ratings.append({tr("Culture"), *goals.culture});
        if (goals.prosperity)
            ratings.append({tr("Prosperity"), *goals.prosperity});
        if (goals.peace)
            ratings.append({tr("Peace"), *goals.peace});
        if (goals.favour)
            ratings.append({tr("Favour"), *goals.favour});
        if (!ratings.isEmpty())
            lines << ratingLines(ratings);
        if (goals.population)
            lines << tr("Population %1").arg(number(*goals.population));
    }
    if (goals.timeLimitYears)
        lines << tr("Within %1 %2")
                     .arg(number(*goals.timeLimitYears),
                          translated(countWord(*goals.timeLimitYears, nouns::year)));
    if (goals.survivalYears)
        lines << tr("Survive %1 %2")
                     .arg(number(*goals.survivalYears),
                          translated(countWord(*goals.survivalYears, nouns::year)));
    return lines.join(QLatin1Char('\n'));
}

void DetailsPanel::showLines(const QList<DetailLine> &lines)
{
    while (form->rowCount() > 0)
        form->removeRow(0);
    for (const DetailLine &line : lines) {
        auto *value = new QLabel(line.value);
        // Names come from the file: never read them as markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *name = new QLabel(line.label + QLatin1Char(':'));
        form->addRow(name, value);
        // The form measures only rows that are not hidden, and in a panel
        // already open new rows would show only later: without this the
        // width below would leave them out and cut their values off.
        name->show();
        value->show();
    }
    shown = lines;
    scroll->setMinimumWidth(form->sizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
}
