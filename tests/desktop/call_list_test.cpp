// The call list over a real SQLite history file: the model's selection, order and pages, the
// live follow, plain text, the CSV export's bytes, the chart's counts and the window.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <QBarSet>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/desktop/calllist/call_chart.h"
#include "app/desktop/calllist/call_chart_data.h"
#include "app/desktop/calllist/call_export.h"
#include "app/desktop/calllist/call_list_model.h"
#include "app/desktop/calllist/call_list_window.h"
#include "app/desktop/calllist/call_reader.h"
#include "history/history_store.h"
#include "temp_dir.h"

namespace linovex::desktop {
namespace {

using history::CallColumn;
using history::CallFilter;
using history::CallOrder;
using history::HistoryCall;
using history::HistoryStore;

// An upper bound, not a delay: a wait ends as soon as its condition holds, so only a failing test
// spends the full 20 seconds.
constexpr int kWaitMs = 20000;  // a busy machine

// The short form of a call for test tables. Its order of fields matters, since the tables fill it
// by position; the last two may be left out for calls that end without a cause.
struct Made {
    const char* start;
    bool incoming;
    const char* own;
    const char* remote;
    const char* name;
    std::int64_t seconds;   // > 0: answered
    int cause = 0;          // cause value of an unanswered call
    const char* causeText = "";
};

// Turns the short form into a stored call. The connect time is set, equal to the start, only when
// seconds is above zero, and the cause value only when it is not 0. So the 125 second call counts
// as connected at 12:00:00, while the busy one has cause 17 and no connect time.
HistoryCall make(const Made& m) {
    HistoryCall c;
    c.start = m.start;
    c.incoming = m.incoming;
    c.own = m.own;
    c.remote = m.remote;
    c.name = m.name;
    c.seconds = m.seconds;
    if (m.seconds > 0) c.connect = c.start;
    if (m.cause != 0) c.causeValue = m.cause;
    c.cause = m.causeText;
    c.monitor = "test";
    return c;
}

// Six calls over three days: every direction and result, and names that look like markup,
// hold a search's wildcards or need quoting in CSV.
const Made kCalls[] = {
    {"2027-01-01T09:00:00", true, "111", "0301111", "Meier, \"Max\"", 60},
    {"2027-01-01T10:00:00", true, "222", "0302222", "<b>markup</b>", 0},
    {"2027-01-02T11:00:00", false, "111", "0303333", "", 0, 17, "Teilnehmer besetzt"},
    {"2027-01-02T12:00:00", false, "111", "0301111", "Meier, \"Max\"", 125},
    {"2027-01-03T08:00:00", true, "222", "0305555", "50% Rabatt", 3600},
    {"2027-01-03T09:30:00", false, "222", "0306666", "Max_Muster", 0, 16, "Normale Ausl\xC3\xB6sung"},
};

// qWaitFor keeps the event loop running while it polls, which lets queued answers and repaints
// arrive; a plain sleep would block them. It gives false once the time is up, so callers have to
// check the result.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

// Writes calls through one connection and reads them through a second one, as writer_ and the
// model's CallReader each open the same file. Answers from the reader arrive through the event
// loop, so a test changes the model, calls settle and only then looks at rows. An insert alone
// does not tell the model about a call; the test passes the id to callStored for that.
class CallListTest : public ::testing::Test {
protected:
    // The assertion on open is fatal, and a fatal failure in SetUp keeps the test body from
    // running against a store that is not open.
    void SetUp() override {
        path_ = dir_.file("LINOVEX.sqlite");
        ASSERT_TRUE(writer_.open(path_, HistoryStore::Access::Write)) << writer_.error();
        std::vector<HistoryCall> calls;
        for (const Made& m : kCalls) calls.push_back(make(m));
        insert(calls);
    }

    // Gives back the new ids, which callers take with at(0), so an insert that yields none throws
    // instead of reading past the end. The counts of added and already present calls are not used.
    std::vector<std::int64_t> insert(const std::vector<HistoryCall>& calls) {
        std::size_t added = 0;
        std::size_t there = 0;
        std::vector<std::int64_t> ids;
        EXPECT_TRUE(writer_.insertAll(calls, added, there, &ids)) << writer_.error();
        return ids;
    }

    // Made on first use and then kept for the whole test. A sort order set before shown()
    // therefore still holds when shown() sets its filter, which the sorting test relies on.
    CallListModel& model() {
        if (!model_) {
            reader_ = std::make_unique<CallReader>(path_);
            model_ = std::make_unique<CallListModel>(*reader_, CallTexts::fetch());
        }
        return *model_;
    }

    // settle: every work asked of the reader so far answered.
    void settle() {
        // The model calls the function back once its outstanding requests are answered; the flag
        // carries that news to the polling condition below.
        bool idle = false;
        model().whenIdle([&idle] { idle = true; });
        ASSERT_TRUE(waitFor([&idle] { return idle; }));
    }

    // shown: the model's rows with the filter, as remote numbers, every page fetched.
    std::vector<std::string> shown(const CallFilter& filter) {
        // Needs two rounds of waiting: the row count must be known before the rows can be touched,
        // and touching them may ask for pages that arrive later.
        model().setFilter(filter);
        settle();
        std::vector<std::string> remotes;
        for (int row = 0; row < model().rowCount(); ++row) model().index(row, 0).data();  // asks for the pages
        settle();
        for (int row = 0; row < model().rowCount(); ++row) {
            // Column 3 is the remote number, the one value the tests use to recognise a call.
            // 0301111 occurs twice among the six calls, so expected lists hold it twice.
            remotes.push_back(model().index(row, 3).data().toString().toStdString());
        }
        return remotes;
    }

    QString text(int row, CallListColumn column) {
        return model().index(row, static_cast<int>(column)).data().toString();
    }

    // Declared first and so destroyed last: the store, the reader and the model are gone before
    // the folder that holds their file.
    testing::TempDir dir_;
    std::string path_;
    HistoryStore writer_;
    std::unique_ptr<CallReader> reader_;  // gone after the model: declared before it
    std::unique_ptr<CallListModel> model_;
};

TEST_F(CallListTest, ShowsEachColumnAsTheListReadsIt) {
    // Newest first means row 0 is the last entry of kCalls and row 5 the first. This call also
    // loads the rows that text() reads below.
    ASSERT_EQ(shown({}).size(), 6U);  // newest first
    struct Row {
        int row;
        const char* cells[kCallColumns];
    };
    // The result column depends on more than the cause: a connected call reads "angenommen", an
    // unanswered incoming one "verpasst", cause 17 "besetzt", and the call with cause 16 shows its
    // stored cause text. Durations are hours, minutes and seconds, so 3600 becomes 1:00:00, and an
    // unanswered call leaves the cell blank. Row 2 is not compared.
    const Row rows[] = {
        {0, {"2027-01-03 09:30:00", "gehend", "222", "0306666", "Max_Muster", "", "Normale Ausl\xC3\xB6sung"}},
        {1, {"2027-01-03 08:00:00", "kommend", "222", "0305555", "50% Rabatt", "1:00:00", "angenommen"}},
        {3, {"2027-01-02 11:00:00", "gehend", "111", "0303333", "", "", "besetzt"}},
        {4, {"2027-01-01 10:00:00", "kommend", "222", "0302222", "<b>markup</b>", "", "verpasst"}},
        {5, {"2027-01-01 09:00:00", "kommend", "111", "0301111", "Meier, \"Max\"", "0:01:00", "angenommen"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        for (int column = 0; column < kCallColumns; ++column) {
            EXPECT_EQ(text(r.row, static_cast<CallListColumn>(column)), QString::fromUtf8(r.cells[column]));
        }
    }
    EXPECT_EQ(model().headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Dauer"));
    // Column 5 is the duration, set to the right so that the digits of different rows line up.
    EXPECT_EQ(model().index(1, 5).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST_F(CallListTest, SortsByAnyColumnInTheStore) {
    struct Case {
        CallListColumn column;
        Qt::SortOrder order;
        std::vector<std::string> remotes;
    };
    // Equal values fall back on time in the direction of the sort. By duration, descending, the
    // three calls of 0 seconds come newest first: 0306666, 0303333, 0302222. By result, ascending,
    // the three answered calls come oldest first, ending with 0305555.
    const Case cases[] = {
        {CallListColumn::Time, Qt::AscendingOrder, {"0301111", "0302222", "0303333", "0301111", "0305555", "0306666"}},
        {CallListColumn::Duration, Qt::DescendingOrder, {"0305555", "0301111", "0301111", "0306666", "0303333", "0302222"}},
        {CallListColumn::Remote, Qt::AscendingOrder, {"0301111", "0301111", "0302222", "0303333", "0305555", "0306666"}},
        // answered, missed, busy, the rest
        {CallListColumn::Result, Qt::AscendingOrder, {"0301111", "0301111", "0305555", "0302222", "0303333", "0306666"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.column));
        // Set before shown(), whose setFilter then reads the list in this order. All cases share
        // one model, so each sort replaces the one before.
        model().sort(static_cast<int>(c.column), c.order);
        EXPECT_EQ(shown({}), c.remotes);
    }
}

TEST_F(CallListTest, FiltersAndSearchTakeOnlyTheirCalls) {
    struct Case {
        const char* what;
        CallFilter filter;
        std::vector<std::string> remotes;
    };
    CallFilter incoming;
    incoming.incomingOnly = true;
    CallFilter outgoing;
    outgoing.outgoingOnly = true;
    CallFilter missed;
    // Takes unanswered incoming calls only. The two unanswered outgoing calls, 0303333 and
    // 0306666, must not appear.
    missed.missedOnly = true;
    CallFilter own;
    own.msn = "111";
    CallFilter secondDay;
    // The last argument stands for today, so the result does not hang on the machine's clock.
    // Yesterday is then the 2nd of January 2027, with two calls.
    setPeriod(secondDay, Period::Yesterday, "2027-01-03");
    // The percent sign and the underscore are wildcards of SQL's LIKE. Passed on unescaped, either
    // would match all six calls, whereas taken as themselves each occurs in just one name.
    const auto search = [](const char* text) {
        CallFilter f;
        f.text = text;
        return f;
    };
    const Case cases[] = {
        {"incoming", incoming, {"0305555", "0302222", "0301111"}},
        {"outgoing", outgoing, {"0306666", "0301111", "0303333"}},
        {"missed", missed, {"0302222"}},
        {"own number", own, {"0301111", "0303333", "0301111"}},
        {"yesterday", secondDay, {"0301111", "0303333"}},
        {"name in another case", search("mEIER"), {"0301111", "0301111"}},
        {"part of a number", search("0305"), {"0305555"}},
        {"percent taken as itself", search("%"), {"0305555"}},
        {"underscore taken as itself", search("_"), {"0306666"}},
        {"nothing", search("zzz"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(c.filter), c.remotes);
    }
}

TEST_F(CallListTest, PeriodsBeginAtTheirCalendarStart) {
    // The end of a period is exclusive: it is the midnight after the last day. For all but
    // yesterday that is the midnight after today. The week starts on Monday, here the 4th.
    struct Case {
        Period period;
        const char* from;
        const char* to;
    };
    // Thursday the 7th of March 2024 (a leap year).
    const Case cases[] = {
        {Period::Today, "2024-03-07T00:00:00", "2024-03-08T00:00:00"},
        {Period::Yesterday, "2024-03-06T00:00:00", "2024-03-07T00:00:00"},
        {Period::Week, "2024-03-04T00:00:00", "2024-03-08T00:00:00"},
        {Period::Month, "2024-03-01T00:00:00", "2024-03-08T00:00:00"},
        {Period::Year, "2024-01-01T00:00:00", "2024-03-08T00:00:00"},
    };
    for (const Case& c : cases) {
        CallFilter f;
        setPeriod(f, c.period, "2024-03-07");
        EXPECT_EQ(f.from, c.from);
        EXPECT_EQ(f.to, c.to);
    }
    CallFilter all;
    // A start left from an earlier choice, to show that the period All removes a bound rather than
    // just adding none.
    all.from = "x";
    setPeriod(all, Period::All, "2024-03-07");
    EXPECT_FALSE(all.from || all.to);
}

TEST_F(CallListTest, FetchesOnlyThePagesScrolledIntoView) {
    std::vector<HistoryCall> many;
    for (int i = 0; i < 3000; ++i) {
        char start[32];
        // Dates stay valid because the day never passes 28. For i = 2999 the month is 1 + 4, the
        // day 1 + 124 % 28 = 13, the hour 23 and the minute 59, giving 2026-05-13T23:59:00. All of
        // them are older than the six calls of SetUp.
        std::snprintf(start, sizeof start, "2026-%02d-%02dT%02d:%02d:00", 1 + i / 600 % 12, 1 + i / 24 % 28, i % 24,
                      i % 60);
        many.push_back(make({"", true, "111", "040", "", 0}));
        many.back().start = start;
        // The running number makes every call's remote number different, so no two of the 3000 are
        // alike even where other fields repeat.
        many.back().remote = "040" + std::to_string(i);
    }
    insert(many);
    model().setFilter({});
    settle();
    ASSERT_EQ(model().rowCount(), 3006);
    EXPECT_EQ(model().pagesFetched(), 1);  // the first page, read with the count
    ASSERT_NE(model().call(0), nullptr);
    // The first row past the first page. A null pointer here means "not loaded", though the row
    // exists and is counted.
    EXPECT_EQ(model().call(CallListModel::kPageRows), nullptr);

    QTableView view;
    view.setModel(&model());
    view.resize(600, 300);
    // Showing the view makes it ask the model for the cells it paints, so from here on paging is
    // driven by the view instead of by direct calls.
    view.show();
    settle();
    EXPECT_EQ(model().pagesFetched(), 1);  // the rows in sight are on it

    view.scrollTo(model().index(2500, 0), QAbstractItemView::PositionAtTop);
    // The view asks for the page only when it repaints, which happens inside the event loop.
    // Waiting for the row itself covers both the repaint and the reader's answer.
    ASSERT_TRUE(waitFor([&] { return model().call(2500) != nullptr; }));
    EXPECT_LE(model().pagesFetched(), 3);  // the row's page, and the next when the view reaches into it
    // Visits rows 0, 100 and so on up to 2900. Events are processed after each step so that the
    // view paints there and asks for that part of the list, instead of just the last position.
    for (int page = 0; page < 30; ++page) {
        view.scrollTo(model().index(page * 100, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
    }
    settle();
    QApplication::processEvents();
    EXPECT_LE(model().pagesKept(), CallListModel::kKeptPages);
}

TEST_F(CallListTest, FollowsNewCallsWhereTheyBelong) {
    ASSERT_EQ(shown({}).size(), 6U);
    // The spy has to exist before callStored, or the signal could pass unrecorded. The signal's
    // first argument is the row the new call landed on.
    QSignalSpy followed(&model(), &CallListModel::followed);
    const auto ids = insert({make({"2027-01-04T07:00:00", true, "111", "0307777", "Neu", 0})});
    model().callStored(ids.at(0));
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 7; }));
    ASSERT_EQ(followed.count(), 1);
    EXPECT_EQ(followed.at(0).at(0).toInt(), 0);
    // A wait of its own, because the row count may grow before the new row's text can be read.
    ASSERT_TRUE(waitFor([&] { return text(0, CallListColumn::Remote) == QStringLiteral("0307777"); }));
    EXPECT_EQ(text(1, CallListColumn::Remote), QStringLiteral("0306666"));  // the rows at hand moved down

    // Sorted by number: the new one in the middle.
    model().sort(static_cast<int>(CallListColumn::Remote), Qt::AscendingOrder);
    // By number the seven calls now run 0301111 twice, 0302222, 0303333, 0305555, 0306666,
    // 0307777. The next call, 0304444, belongs between the fourth and the fifth, so it takes row 4
    // and pushes 0305555 to row 5.
    ASSERT_EQ(shown({}).at(4), "0305555");
    const auto between = insert({make({"2027-01-04T08:00:00", false, "111", "0304444", "", 10})});
    model().callStored(between.at(0));
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 8; }));
    EXPECT_EQ(followed.last().at(0).toInt(), 4);
    ASSERT_TRUE(waitFor([&] { return text(4, CallListColumn::Remote) == QStringLiteral("0304444"); }));

    // A call the filter does not take leaves the list as it is.
    CallFilter incoming;
    incoming.incomingOnly = true;
    shown(incoming);
    const int before = model().rowCount();
    model().callStored(insert({make({"2027-01-04T09:00:00", false, "111", "0308888", "", 0})}).at(0));
    // No change is expected, so there is no condition to poll for. Without settling, the count
    // would be compared before the model had dealt with the call, and the test would pass for the
    // wrong reason.
    settle();
    EXPECT_EQ(model().rowCount(), before);
}

TEST_F(CallListTest, ANewCallMovesThePagesAtHandWithoutReadingThemAgain) {
    std::vector<HistoryCall> many;
    for (int i = 0; i < 450; ++i) {
        char start[32];
        // One call an hour from the 1st of June: i / 24 gives the day and i % 24 the hour, so the
        // 450 calls end on the 19th at 17 o'clock.
        std::snprintf(start, sizeof start, "2026-06-%02dT%02d:%02d:00", 1 + i / 24, i % 24, i % 60);
        many.push_back(make({"", true, "111", "", "", 0}));
        many.back().start = start;
        many.back().remote = "040" + std::to_string(i);
    }
    insert(many);  // with the six of January 2027: 456 calls, three pages
    model().setFilter({});
    settle();
    for (const int row : {0, 250, 455}) model().index(row, 0).data();  // the three pages at hand
    settle();
    // Taken after all three pages are loaded; any later increase would mean that a page was read
    // again.
    const int read = model().pagesFetched();
    ASSERT_EQ(model().pagesKept(), 3U);
    // Into the second page, newest first: the rows after it move on, the last row of each page to
    // the top of the next.
    const auto ids = insert({make({"2026-06-10T12:30:00", false, "111", "0401234", "", 0})});
    // The call of 12:30 on the 10th lands on row 228. Newer than it are the six of 2027 and the
    // 222 from i = 228 on, whose own time is 12:48 on the same day.
    model().callStored(ids.at(0));
    ASSERT_TRUE(waitFor([&] { return model().rowCount() == 457; }));
    EXPECT_EQ(model().pagesFetched(), read);
    // A separate connection gives the order straight from the file, so the model's shifted pages
    // are compared with something that did not pass through the model. The limit of 1000 lies
    // above the 457 calls and one page holds them all.
    HistoryStore truth;
    ASSERT_TRUE(truth.open(path_, HistoryStore::Access::Read));
    std::vector<std::int64_t> order;
    truth.selectPage({}, {}, 0, 1000, [&order](const HistoryCall& c) { order.push_back(c.id); });
    ASSERT_EQ(order.size(), 457U);
    int compared = 0;
    for (int row = 0; row < 457; ++row) {
        // Rows that are not loaded are passed over here, so the count after the loop is what
        // proves that none was lost while the pages were shifted.
        if (const HistoryCall* c = model().call(row)) {
            ASSERT_EQ(c->id, order[static_cast<std::size_t>(row)]) << row;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 457);
}

TEST_F(CallListTest, TextsFromTheLineStayPlainText) {
    shown({});
    // Row 4, newest first, is the call of 10:00 on the 1st of January, whose name looks like bold
    // markup.
    const QModelIndex name = model().index(4, static_cast<int>(CallListColumn::Name));
    ASSERT_EQ(name.data().toString(), QStringLiteral("<b>markup</b>"));
    // The tip is escaped, so Qt shows the characters rather than bold text.
    const QString tip = name.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;markup&lt;/b&gt;"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    // The view draws the cell as text: as wide as its characters, markup included.
    QTableView view;
    view.setModel(&model());
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // Drawn as rich text, the tags would vanish and the cell would need only the width of the word
    // between them. A width of at least the full string shows that the tags are drawn as
    // characters.
    const int wide = view.itemDelegate()->sizeHint(option, name).width();
    EXPECT_GE(wide, view.fontMetrics().horizontalAdvance(QStringLiteral("<b>markup</b>")));
}

TEST_F(CallListTest, ExportWritesWhatIsShownAsCsv) {
    HistoryStore reader;
    ASSERT_TRUE(reader.open(path_, HistoryStore::Access::Read));
    CallFilter first;
    // The end is exclusive, so the export holds the four calls of the first two days and none of
    // the 3rd.
    first.to = "2027-01-03T00:00:00";
    std::string bytes;
    std::string error;
    ASSERT_TRUE(writeCallsCsv(reader, first, CallOrder{CallColumn::Start, false}, CallTexts::fetch(),
                              [&bytes](std::string_view b) {
                                  // The export hands over its text in pieces. The sink joins them,
                                  // and returning true asks for more.
                                  bytes += b;
                                  return true;
                              },
                              error))
        << error;
    // A field with a comma or a quotation mark is quoted and its inner quotation marks are
    // doubled, while markup is written as it stands. Lines end in CR LF, and 125 seconds become
    // 0:02:05.
    EXPECT_EQ(bytes,
              "Zeit,Richtung,Eigene Nummer,Gegenstelle,Name,Dauer,Ergebnis\r\n"
              "2027-01-01 09:00:00,kommend,111,0301111,\"Meier, \"\"Max\"\"\",0:01:00,angenommen\r\n"
              "2027-01-01 10:00:00,kommend,222,0302222,<b>markup</b>,,verpasst\r\n"
              "2027-01-02 11:00:00,gehend,111,0303333,,,besetzt\r\n"
              "2027-01-02 12:00:00,gehend,111,0301111,\"Meier, \"\"Max\"\"\",0:02:05,angenommen\r\n");

    // A sink that fails ends the export with no error of the store's.
    int writes = 0;
    // The sink refuses the very first piece, since 1 > 1 is false. The return value reports the
    // failure while the error text stays as the successful export left it, so a caller can tell a
    // sink that failed from a store that did.
    EXPECT_FALSE(writeCallsCsv(reader, {}, {}, CallTexts::fetch(),
                               [&writes](std::string_view) { return ++writes > 1; }, error));
    EXPECT_EQ(error, "");
}

TEST_F(CallListTest, ChartCountsTheDaysAndTheMostFrequentCallers) {
    insert({make({"2027-01-05T09:00:00", true, "111", "0302222", "", 0}),
            make({"2027-01-05T10:00:00", true, "111", "0302222", "Frau Schulz", 30})});
    HistoryStore reader;
    ASSERT_TRUE(reader.open(path_, HistoryStore::Access::Read));
    std::string error;
    const auto data = readChartData(reader, {}, error);
    ASSERT_TRUE(data) << error;
    // The numbers are answered incoming, outgoing and missed calls. A missed call is not counted
    // as incoming too: the 1st has one of each. The 4th has no calls but keeps its place with
    // zeros, so the days stay evenly spaced.
    const std::vector<ChartDay> days = {{"2027-01-01", 1, 0, 1}, {"2027-01-02", 0, 2, 0}, {"2027-01-03", 1, 1, 0},
                                        {"2027-01-04", 0, 0, 0}, {"2027-01-05", 1, 0, 1}};
    EXPECT_EQ(data->days, days);
    // Only incoming calls count, answered or missed. 0301111 therefore has 1 although it was also
    // called once, and 0302222 has 3. The name shown for a number is the one from its latest call,
    // not the one from the 1st.
    const std::vector<TopCaller> top = {{"0302222", "Frau Schulz", 3}, {"0301111", "Meier, \"Max\"", 1},
                                        {"0305555", "50% Rabatt", 1}};
    EXPECT_EQ(data->top, top);

    CallChart chart;
    chart.showData(*data);
    const QList<QBarSet*> sets = chart.series()->barSets();
    ASSERT_EQ(sets.size(), 3);
    // The same numbers turned round: one row for each bar set and one column for each day. The
    // second day's two outgoing calls thus stand at [1][1].
    const int expected[3][5] = {{1, 0, 1, 0, 1}, {0, 2, 1, 0, 0}, {1, 0, 0, 0, 1}};
    for (int set = 0; set < 3; ++set) {
        ASSERT_EQ(sets[set]->count(), 5);
        for (int day = 0; day < 5; ++day) EXPECT_EQ(sets[set]->at(day), expected[set][day]) << set << " " << day;
    }
    EXPECT_EQ(chart.barText(1), QStringLiteral("2027-01-02: Kommende 0, Gehende 2, Verpasste 0"));
    ASSERT_EQ(chart.topTable()->rowCount(), 3);
    EXPECT_EQ(chart.topTable()->item(0, 1)->text(), QStringLiteral("Frau Schulz"));
    EXPECT_EQ(chart.topTable()->item(0, 2)->text(), QStringLiteral("3"));
}

// Adds a window that gets the path of the history file and works with a model of its own. The base
// fixture's model() plays no part in these tests; rows are read through window().model().
class CallListWindowTest : public CallListTest {
protected:
    // Made on first use, so a test can insert calls beforehand and have them in the first reading.
    CallListWindow& window() {
        if (!window_) window_ = std::make_unique<CallListWindow>(path_);
        return *window_;
    }
    // settled: the window's list counted and its rows at hand.
    void settled() {
        bool idle = false;
        window().model()->whenIdle([&idle] { idle = true; });
        ASSERT_TRUE(waitFor([&idle] { return idle; }));
    }
    std::unique_ptr<CallListWindow> window_;
};

TEST_F(CallListWindowTest, SearchAsTypedAndTheNumberFilterNarrowTheList) {
    window().showList();
    settled();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Anrufliste"));
    EXPECT_EQ(window().countLabel()->text(), QStringLiteral("6 Anrufe"));
    // Real key events, one for each letter, to test that the list narrows while typing. The text
    // matches the two calls of Meier, whatever the case of its letters.
    QTest::keyClicks(window().searchField(), QStringLiteral("meier"));
    ASSERT_TRUE(waitFor([&] { return window().model()->rowCount() == 2; }));
    // Emptied before the number filter is tried. Left in place, the text would still hold the list
    // at 2 calls at the end, where all 6 are expected.
    window().searchField()->clear();
    window().showNumber(QStringLiteral("0301111"));
    settled();
    EXPECT_EQ(window().model()->rowCount(), 2);
    EXPECT_TRUE(window().findChild<QToolButton*>(QStringLiteral("NumberFilter"))->isVisible());
    window().findChild<QToolButton*>(QStringLiteral("NumberFilter"))->click();
    settled();
    EXPECT_EQ(window().model()->rowCount(), 6);
}

TEST_F(CallListWindowTest, ShowCallClearsTheFiltersAndSelectsIt) {
    // Older than the six calls of SetUp, so newest first it takes the last row, 6.
    const auto ids = insert({make({"2026-06-01T12:00:00", false, "333", "0309999", "", 5})});
    window().showList();
    settled();
    // Created after showList, so the single signal expected below comes from showCall alone.
    QSignalSpy shownToUser(&window(), &CallListWindow::shownToUser);
    QSignalSpy callShown(&window(), &CallListWindow::callShown);
    // Both filters are set so that showCall has something to undo; the checks below find the field
    // and the box reset.
    window().searchField()->setText(QStringLiteral("meier"));
    window().directionBox()->setCurrentIndex(1);
    window().showCall(ids.at(0));
    ASSERT_TRUE(waitFor([&] { return callShown.count() == 1; }));
    EXPECT_EQ(callShown.at(0).at(0).toInt(), 6);  // the oldest of seven
    EXPECT_EQ(window().searchField()->text(), QString());
    EXPECT_EQ(window().directionBox()->currentIndex(), 0);
    EXPECT_EQ(window().view()->currentIndex().row(), 6);
    EXPECT_EQ(shownToUser.count(), 1);
    // The own numbers come from the store when their box is first opened.
    EXPECT_EQ(window().ownBox()->count(), 1);
    window().ownBox()->showPopup();
    // The entry already there plus the own numbers 111, 222 and 333.
    ASSERT_TRUE(waitFor([&] { return window().ownBox()->count() == 4; }));
    window().ownBox()->hidePopup();
    window().ownBox()->setCurrentIndex(window().ownBox()->findData(QStringLiteral("333")));
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user. It is emitted by hand to stand for that choice.
    emit window().ownBox()->activated(window().ownBox()->currentIndex());
    settled();
    EXPECT_EQ(window().model()->rowCount(), 1);
}

TEST_F(CallListWindowTest, ExportsAndChartsWhatTheFiltersTake) {
    window().showList();
    window().directionBox()->setCurrentIndex(3);  // missed
    emit window().directionBox()->activated(3);
    settled();
    const std::string target = dir_.file("export.csv");
    QSignalSpy exported(&window(), &CallListWindow::exported);
    // The export finishes later and reports through the signal, whose first argument says whether
    // it succeeded. The file is read only after that.
    window().exportTo(QString::fromStdString(target));
    ASSERT_TRUE(waitFor([&] { return exported.count() == 1; }));
    EXPECT_TRUE(exported.at(0).at(0).toBool());
    EXPECT_EQ(dir_.read("export.csv"),
              "Zeit,Richtung,Eigene Nummer,Gegenstelle,Name,Dauer,Ergebnis\r\n"
              "2027-01-01 10:00:00,kommend,222,0302222,<b>markup</b>,,verpasst\r\n");

    QSignalSpy charted(&window(), &CallListWindow::chartShown);
    EXPECT_EQ(window().chart(), nullptr);  // made when its tab is first shown
    window().tabs()->setCurrentIndex(1);
    ASSERT_NE(window().chart(), nullptr);
    ASSERT_TRUE(waitFor([&] { return charted.count() == 1; }));
    const QList<QBarSet*> sets = window().chart()->series()->barSets();
    ASSERT_EQ(sets.size(), 3);
    // One call passes the filter, so the chart spans a single day. Set 2 is the missed calls.
    EXPECT_EQ(sets[2]->count(), 1);
    EXPECT_EQ(sets[2]->at(0), 1);
}

TEST_F(CallListWindowTest, AFileThatCannotBeReadIsSaidAndTheFirstStoredCallBringsTheList) {
    const std::string later = dir_.file("later/LINOVEX.sqlite");
    // The folder named in the path does not exist yet, so the first reading fails and the window
    // has to say so. This local window hides the fixture's window(), which is not used here.
    CallListWindow window(later);
    window.showList();
    ASSERT_TRUE(waitFor([&] { return window.countLabel()->text().startsWith(QStringLiteral("Die Anrufliste kann")); }));
    EXPECT_EQ(window.model()->rowCount(), 0);
    // The writer makes the file with its first call.
    std::filesystem::create_directory(dir_.file("later"));
    HistoryStore store;
    ASSERT_TRUE(store.open(later, HistoryStore::Access::Write)) << store.error();
    std::size_t added = 0, there = 0;
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(store.insertAll({make(kCalls[0])}, added, there, &ids));
    // The news of a stored call makes the window try the file again after the failed reading.
    // Nothing else in the test asks it to.
    window.callStored(ids.at(0));
    ASSERT_TRUE(waitFor([&] { return window.model()->rowCount() == 1; }));
    // One call takes the singular, unlike the "6 Anrufe" of the full list.
    EXPECT_EQ(window.countLabel()->text(), QStringLiteral("1 Anruf"));
}

TEST_F(CallListWindowTest, WithoutAHistoryItSaysSo) {
    CallListWindow off("");
    // Checked without showing the window or waiting, so the text must be in place once the
    // constructor returns. Only the first 30 characters are compared, which is why the expected
    // text breaks off within a word.
    EXPECT_EQ(off.countLabel()->text().left(30), QStringLiteral("Die Anrufe werden nicht gespei"));
    EXPECT_FALSE(off.searchField()->isEnabled());
}

}  // namespace
}  // namespace linovex::desktop
