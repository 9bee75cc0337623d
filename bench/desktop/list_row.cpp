// list_row: one channel row of the list changed and painted, as the monitor's tick does it
// (Google Benchmark, Qt's offscreen platform: painting without an X server's round trip).
// BM_RowChangedAndPainted: a row's status, numbers, service and colour written, then the
// event loop run until the window is painted. BM_RowPainted: the row's paint alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "listctl/my_list_window.h"

namespace {

using linovex::listctl::LineTexts;
using linovex::listctl::TMyListWindow;

constexpr unsigned kChannelListFlags = 26;
constexpr int kRows = 4;

// The monitor's channel list for two controllers: five centred columns, four rows.
std::unique_ptr<TMyListWindow> channelList() {
    auto list = std::make_unique<TMyListWindow>(nullptr, kChannelListFlags, 5, 20);
    for (const int width : {20, 100, 70, 110, 90}) list->InsertColumn("col", width, Qt::AlignHCenter);
    for (int i = 0; i < kRows; ++i) {
        LineTexts texts{std::to_string(i + 1)};
        texts.resize(5, std::string());
        list->InsertLine(i, i, 0, texts);
    }
    list->resize(420, 140);
    list->show();
    QCoreApplication::processEvents();
    return list;
}

void BM_RowChangedAndPainted(benchmark::State& state) {
    auto list = channelList();
    int i = 0;
    for (auto _ : state) {
        const bool busy = (i++ % 2) == 0;
        list->SetColumnText(1, 1, std::string(busy ? "< belegt (01:15)" : "frei"));
        list->SetColor(1, busy ? 1 : 0);
        list->SetColumnText(1, 2, std::string(busy ? "4711" : ""));
        list->SetColumnText(1, 3, std::string(busy ? "0301234567" : ""));
        list->SetColumnText(1, 4, std::string(busy ? "Telefonie" : ""));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RowChangedAndPainted)->Unit(benchmark::kMicrosecond);

void BM_RowPainted(benchmark::State& state) {
    auto list = channelList();
    list->SetColumnText(1, 1, std::string("< belegt (01:15)"));
    list->SetColor(1, 1);
    list->SetColumnText(1, 2, std::string("4711"));
    list->SetColumnText(1, 3, std::string("0301234567"));
    list->SetColumnText(1, 4, std::string("Telefonie"));
    QCoreApplication::processEvents();
    const QRect row = list->rowRect(1);
    for (auto _ : state) list->viewport()->repaint(row);
}
BENCHMARK(BM_RowPainted)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
