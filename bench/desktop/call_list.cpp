// call_list: the call list's figures over a large history file.
//   bench_call_list FILE [CALLS] [--fill]
// Fills FILE with CALLS calls (1,000,000 by default; a file that holds them already is taken
// as it is) spread over two years; with --fill that is all (the figures are then taken by a
// process of their own, whose memory the filling did not grow). Then, in the window's own
// event loop:
//   - open: the window made and shown until its first rows are painted,
//   - search: a search applied (after the typing pause) until its first rows are painted,
//     for a number, a name, a word most names hold and a text nothing holds,
//   - the end: the list scrolled to its last row until that is painted,
//   - sort: by a column without an index (name), and back to the time,
//   - follow: a call handed to a real history writer (its own thread, as in the monitor) until
//     its row is painted in the open list,
//   - the process's resident memory with the list open (VmRSS, VmHWM).
// Each time is the median of several runs; printed one figure a line.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/calllist/call_list_model.h"
#include "app/desktop/calllist/call_list_window.h"
#include "history/history_store.h"
#include "history/history_writer.h"

namespace {

using namespace linovex;
using namespace linovex::desktop;

constexpr int kWaitMs = 60000;

// The calls: a day's share of them each day of two years, numbers of a few thousand callers
// (most of them named), a fifth of the incoming ones missed.
std::vector<history::HistoryCall> makeCalls(std::int64_t first, std::int64_t count, std::int64_t total) {
    std::vector<history::HistoryCall> calls;
    calls.reserve(static_cast<std::size_t>(count));
    std::uint64_t seed = 12345 + static_cast<std::uint64_t>(first);
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (std::int64_t i = first; i < first + count; ++i) {
        history::HistoryCall c;
        const std::int64_t secondOfSpan = i * (730LL * 86400) / total;
        const std::int64_t day = secondOfSpan / 86400;
        const std::int64_t second = secondOfSpan % 86400;
        int year = 2025;
        int dayOfYear = static_cast<int>(day);
        if (dayOfYear >= 365) {
            year = 2026;
            dayOfYear -= 365;
        }
        static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        while (dayOfYear >= kMonthDays[month]) dayOfYear -= kMonthDays[month++];
        char start[32];
        std::snprintf(start, sizeof start, "%04d-%02d-%02dT%02d:%02d:%02d", year, month + 1, dayOfYear + 1,
                      static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
        c.start = start;
        c.incoming = next() % 10 < 6;
        const auto caller = next() % 5000;
        c.remote = "0" + std::to_string(30000000 + caller * 7919 % 9000000);
        if (caller % 5 != 0) c.name = "Kontakt " + std::to_string(caller);
        c.own = std::to_string(5550 + next() % 4);
        const bool answered = !c.incoming || next() % 5 != 0;
        if (answered) {
            c.connect = c.start;
            c.seconds = static_cast<std::int64_t>(next() % 900);
        }
        c.monitor = "bench";
        calls.push_back(std::move(c));
    }
    return calls;
}

bool fill(const std::string& path, std::int64_t total) {
    history::HistoryStore store;
    if (!store.open(path, history::HistoryStore::Access::Write)) {
        std::fprintf(stderr, "bench_call_list: %s\n", store.error().c_str());
        return false;
    }
    const std::int64_t present = store.countCalls({}).value_or(0);
    if (present >= total) return true;
    constexpr std::int64_t kChunk = 100000;
    for (std::int64_t first = present; first < total; first += kChunk) {
        std::size_t added = 0;
        std::size_t there = 0;
        if (!store.insertAll(makeCalls(first, std::min(kChunk, total - first), total), added, there)) {
            std::fprintf(stderr, "bench_call_list: %s\n", store.error().c_str());
            return false;
        }
    }
    return true;
}

// PaintWatch: counts the paints of the list's viewport.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// rowsPainted: the first rows are at hand and a paint came after they arrived.
bool rowsPainted(CallListWindow& window, PaintWatch& watch) {
    CallListModel& model = *window.model();
    if (!QTest::qWaitFor([&] { return model.ready() && !model.counting(); }, kWaitMs)) return false;
    if (model.rowCount() == 0) return true;  // nothing to paint
    if (!QTest::qWaitFor([&] { return model.call(0) != nullptr; }, kWaitMs)) return false;
    const int before = watch.paints;
    window.view()->viewport()->update();
    return QTest::qWaitFor([&] { return watch.paints > before; }, kWaitMs);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string statusLine(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return line;
    }
    return {};
}

void print(const char* name, const std::vector<double>& ms) {
    std::printf("%s: median %.1f ms (of %zu; min %.1f, max %.1f)\n", name, median(ms), ms.size(),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_call_list FILE [CALLS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::int64_t total = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const bool fillOnly = argc > 3 && std::string(argv[3]) == "--fill";
    QElapsedTimer filling;
    filling.start();
    if (!fill(path, total)) return 1;
    std::printf("store: %lld calls (filled in %.1f s)\n", static_cast<long long>(total),
                static_cast<double>(filling.elapsed()) / 1000);
    if (fillOnly) return 0;
    QApplication app(argc, argv);

    // Open: a new window each time (the file's pages warm in the kernel's cache after the first).
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        CallListWindow window(path);
        PaintWatch watch(window.view()->viewport());
        window.showList();
        if (!rowsPainted(window, watch)) return 1;
        opens.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    print("open until the first rows are painted", opens);

    CallListWindow window(path);
    PaintWatch watch(window.view()->viewport());
    window.showList();
    if (!rowsPainted(window, watch)) return 1;
    struct Search {
        const char* name;
        const char* text;
    };
    for (const Search& s : {Search{"search a number part", "3007919"}, Search{"search a name", "kontakt 4711"},
                            Search{"search a word most names hold", "kontakt"},
                            Search{"search a text nothing holds", "zzzz"}}) {
        std::vector<double> ms;
        std::vector<double> counted;
        for (int run = 0; run < 5; ++run) {
            window.searchField()->setText(QString());
            QMetaObject::invokeMethod(window.searchField(), "returnPressed");
            if (!rowsPainted(window, watch)) return 1;
            if (!QTest::qWaitFor([&] { return window.model()->countKnown(); }, kWaitMs)) return 1;
            window.searchField()->setText(QString::fromUtf8(s.text));
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(window.searchField(), "returnPressed");  // the typing pause's end
            if (!rowsPainted(window, watch)) return 1;
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (!QTest::qWaitFor([&] { return window.model()->countKnown(); }, kWaitMs)) return 1;
            QApplication::processEvents();  // the count's reset drawn
            counted.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        print(s.name, ms);
        print("  and counted", counted);
    }
    window.searchField()->setText(QString());
    QMetaObject::invokeMethod(window.searchField(), "returnPressed");
    if (!rowsPainted(window, watch)) return 1;

    // The end of the list: the last page, read past every row before it.
    {
        std::vector<double> ms;
        CallListModel& model = *window.model();
        for (int run = 0; run < 5; ++run) {
            window.view()->scrollToTop();
            QMetaObject::invokeMethod(window.searchField(), "returnPressed");  // read anew, no page kept
            if (!rowsPainted(window, watch)) return 1;
            if (!QTest::qWaitFor([&] { return !model.counting() && model.rowCount() > CallListModel::kPageRows; },
                                 kWaitMs)) {
                return 1;
            }
            QElapsedTimer t;
            t.start();
            window.view()->scrollToBottom();
            const int last = model.rowCount() - 1;
            if (!QTest::qWaitFor([&] { return model.call(last) != nullptr; }, kWaitMs)) return 1;
            const int before = watch.paints;
            if (!QTest::qWaitFor([&] { return watch.paints > before; }, kWaitMs)) return 1;
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        print("scrolled to the end until its rows are painted", ms);
    }
    // A column the file keeps no index for, sorted anew until the first rows are painted.
    for (const auto& [name, column] : {std::pair{"sort by name", CallListColumn::Name},
                                       std::pair{"sort by time again", CallListColumn::Time}}) {
        QElapsedTimer t;
        t.start();
        window.view()->sortByColumn(static_cast<int>(column), column == CallListColumn::Time ? Qt::DescendingOrder
                                                                                              : Qt::AscendingOrder);
        if (!rowsPainted(window, watch)) return 1;
        std::printf("%s until the first rows are painted: %.1f ms\n", name, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    // Follow: the monitor's writer on its own thread, telling each stored call to the window.
    {
        history::WriterSettings settings;
        settings.path = path;
        settings.monitor = "bench";
        settings.today = [] { return std::string("2027-01-01"); };
        settings.stored = [&window](const history::HistoryCall& call) {
            const std::int64_t id = call.id;
            QMetaObject::invokeMethod(&window, [&window, id] { window.callStored(id); }, Qt::QueuedConnection);
        };
        history::HistoryWriter writer(settings, [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
        std::vector<double> ms;
        for (int run = 0; run < 10; ++run) {
            history::HistoryCall call = makeCalls(total + run, 1, total).front();
            // The newest start of the file: equal ones come newest row first, so it is row 0.
            call.start = "2099-01-01T00:00:00";
            call.remote = "0401234" + std::to_string(run);
            const QString remote = QString::fromStdString(call.remote);
            const int rows = window.model()->rowCount();
            QElapsedTimer t;
            t.start();
            writer.add(call);
            if (!QTest::qWaitFor([&] {
                    return window.model()->rowCount() == rows + 1 &&
                           window.model()->index(0, 3).data().toString() == remote;
                }, kWaitMs)) {
                return 1;
            }
            const int before = watch.paints;
            if (!QTest::qWaitFor([&] { return watch.paints > before; }, kWaitMs)) return 1;
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        print("new call stored until its row is painted", ms);
        // The same with the list scrolled half-way down: the rows in sight move on by one.
        std::vector<double> deep;
        CallListModel& model = *window.model();
        const int middle = model.rowCount() / 2;
        window.view()->scrollTo(model.index(middle, 0), QAbstractItemView::PositionAtTop);
        if (!QTest::qWaitFor([&] { return model.call(middle) != nullptr; }, kWaitMs)) return 1;
        for (int run = 0; run < 10; ++run) {
            history::HistoryCall call = makeCalls(total + run, 1, total).front();
            call.start = "2099-01-01T00:00:00";
            const int rows = model.rowCount();
            QElapsedTimer t;
            t.start();
            writer.add(call);
            if (!QTest::qWaitFor([&] { return model.rowCount() == rows + 1; }, kWaitMs)) return 1;
            const int before = watch.paints;
            if (!QTest::qWaitFor([&] { return watch.paints > before; }, kWaitMs)) return 1;
            deep.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        print("the same with the list scrolled half-way down", deep);
    }
    std::printf("memory with the list open: %s, %s\n", statusLine("VmRSS").c_str(), statusLine("VmHWM").c_str());
    return 0;
}
