#pragma once
// CallChart: the chart tab of the call list: the calls per day as stacked bars (answered
// incoming, outgoing, missed) with a hover text per bar, and a table of the ten numbers that
// called most with their names.
#include <QWidget>

#include "app/desktop/calllist/call_chart_data.h"

class QTableWidget;
class QLabel;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QStackedBarSeries;
QT_END_NAMESPACE

namespace linovex::desktop {

class CallChart final : public QWidget {
    Q_OBJECT
public:
    explicit CallChart(QWidget* parent = nullptr);

    // showData: the chart and the table drawn anew.
    void showData(const ChartData& data);
    QStackedBarSeries* series() const { return series_; }
    QTableWidget* topTable() const { return top_; }
    // barText: the hover text of a day's bar (plain text).
    QString barText(int day) const;

private:
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QStackedBarSeries* series_ = nullptr;
    QTableWidget* top_ = nullptr;
    QLabel* topCaption_ = nullptr;
    ChartData data_;
};

}  // namespace linovex::desktop
