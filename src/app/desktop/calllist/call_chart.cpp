/*
 * Shows a ChartData as stacked bars above a table of callers. The constructor builds the lasting
 * parts once: chart, view, one series, table and splitter. Each showData then replaces the bar
 * sets, the axes and the table rows, and keeps a copy of the data. The hover handler gets a bar's
 * index and barText looks it up in that copy, so bars, axis categories and data_.days must stay in
 * the same order.
 */
#include "app/desktop/calllist/call_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

namespace {

// Up to 14 days are labelled level, 15 to 31 turned upright, and from 32 on the single labels are
// hidden.
constexpr qsizetype kLabelledDays = 31;
constexpr qsizetype kUprightDays = 14;

// Two encodings meet here: captions come as Windows-1252, numbers, names and days from the data as
// UTF-8. Swapping the two helpers would garble umlauts.
QString caption(const BuiltInText& text) { return fromCp1252(fetchText(text)); }
QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The flags leave out editing. setItem hands the item to the table, which then owns it.
QTableWidgetItem* plainItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

CallChart::CallChart(QWidget* parent) : QWidget(parent) {
    chart_ = new QChart();
    chart_->setTitle(caption(texts::kCallListPerDay));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart, which was created without a parent.
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    // The series stays for the widget's whole life. showData empties and refills it, so the hover
    // connection below need not be made again.
    series_ = new QStackedBarSeries(chart_);
    chart_->addSeries(series_);
    connect(series_, &QStackedBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        if (status) {
            QToolTip::showText(QCursor::pos(), plainTooltip(barText(index)), view_);
        } else {
            QToolTip::hideText();
        }
    });

    top_ = new QTableWidget(0, 3, this);
    top_->setObjectName(QStringLiteral("TopCallers"));
    top_->setHorizontalHeaderLabels({caption(texts::kCallListRemote), caption(texts::kCallListName),
                                     caption(texts::kCallListCalls)});
    top_->verticalHeader()->setVisible(false);
    // Rows of one fixed height, taken from the font, need no measuring by content.
    top_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    top_->verticalHeader()->setDefaultSectionSize(top_->fontMetrics().height() + 6);
    // The name takes the width that is left; showData fits the other two columns to their
    // contents.
    top_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    top_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top_->setWordWrap(false);
    topCaption_ = new QLabel(caption(texts::kCallListTopTen), this);
    topCaption_->setTextFormat(Qt::PlainText);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(topCaption_);
    lowerLayout->addWidget(top_);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(view_);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // The starting sizes have the same 3 to 1 ratio as the stretch factors.
    split->setSizes({600, 200});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

void CallChart::showData(const ChartData& shown) {
    // Copied before the bars change, so that a hover looks up the same days as are drawn.
    data_ = shown;
    // Deletes the old bar sets as well; the series itself stays in the chart.
    series_->clear();
    for (QAbstractAxis* axis : chart_->axes()) {
        // removeAxis gives the axis back to the caller, so it is deleted here. axes() returned a
        // list of its own, which the removal does not disturb.
        chart_->removeAxis(axis);
        delete axis;
    }
    // Each set gets one value per day, zeros included; a set that skipped a day would shift its
    // later bars to wrong dates.
    auto* incoming = new QBarSet(caption(texts::kCallListShowIncoming));
    auto* outgoing = new QBarSet(caption(texts::kCallListShowOutgoing));
    auto* missed = new QBarSet(caption(texts::kCallListShowMissed));
    incoming->setColor(QColor(0, 140, 0));
    outgoing->setColor(QColor(0, 0, 160));
    missed->setColor(QColor(200, 0, 0));
    QStringList days;
    std::int64_t most = 0;
    for (const ChartDay& day : shown.days) {
        *incoming << static_cast<qreal>(day.incoming);
        *outgoing << static_cast<qreal>(day.outgoing);
        *missed << static_cast<qreal>(day.missed);
        // "2026-03-15" becomes "03-15". The day must have at least five characters, as substr
        // throws beyond the end.
        days << utf8(day.day.substr(5));
        // The height of the tallest stack: a day with 3, 2 and 1 calls reaches 6.
        most = std::max(most, day.incoming + day.outgoing + day.missed);
    }
    series_->append(incoming);
    series_->append(outgoing);
    series_->append(missed);
    auto* x = new QBarCategoryAxis();
    x->append(days);
    // A month's days under their bars ("MM-DD"); more than that would be a smear of labels,
    // so then only the first and the last day name the axis (each bar's hover text tells its day).
    if (days.size() > kLabelledDays) {
        x->setLabelsVisible(false);
        x->setTitleText(utf8(shown.days.front().day) + QStringLiteral(" \u2013 ") + utf8(shown.days.back().day));
    } else if (days.size() > kUprightDays) {
        x->setLabelsAngle(-90);
    }
    auto* y = new QValueAxis();
    // At least 1, so that a chart without calls does not get an axis from 0 to 0.
    y->setRange(0, static_cast<qreal>(std::max<std::int64_t>(most, 1)));
    y->setLabelFormat(QStringLiteral("%d"));
    // Works on the range set above, so it comes after it.
    y->applyNiceNumbers();
    // The chart must own both axes before the series can be attached to them.
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    series_->attachAxis(x);
    series_->attachAxis(y);

    // Cuts off the rows of a longer earlier table; in the rows that stay, setItem replaces the old
    // items.
    top_->setRowCount(static_cast<int>(shown.top.size()));
    for (int row = 0; row < top_->rowCount(); ++row) {
        const TopCaller& caller = shown.top[static_cast<std::size_t>(row)];
        top_->setItem(row, 0, plainItem(utf8(caller.number)));
        top_->setItem(row, 1, plainItem(utf8(caller.name)));
        auto* calls = plainItem(QString::number(caller.calls));
        calls->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top_->setItem(row, 2, calls);
    }
    top_->resizeColumnToContents(0);
    top_->resizeColumnToContents(2);
}

// An index outside the days gives an empty text. A day with 4, 2 and 1 calls reads as its full
// date, a colon and three pairs of caption and number, in the order of the bar sets.
QString CallChart::barText(int day) const {
    if (day < 0 || static_cast<std::size_t>(day) >= data_.days.size()) return {};
    const ChartDay& d = data_.days[static_cast<std::size_t>(day)];
    const auto part = [](const BuiltInText& text, std::int64_t n) { return caption(text) + QLatin1Char(' ') + QString::number(n); };
    return utf8(d.day) + QStringLiteral(": ") + part(texts::kCallListShowIncoming, d.incoming) + QStringLiteral(", ") +
           part(texts::kCallListShowOutgoing, d.outgoing) + QStringLiteral(", ") + part(texts::kCallListShowMissed, d.missed);
}

}  // namespace linovex::desktop
