// TMyListWindow and its row drawing, on Qt's offscreen platform: lines and cells and the
// roles and changes the model gives the view, the column widths (scaled to the font, kept in
// the profile), the notices, and the drawn pixels (colours, bands, bold, "..." cutting,
// alignment, selection).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <cmath>
#include <tuple>

#include "listctl/list_row_delegate.h"
#include "listctl/my_list_window.h"
#include "listctl/text_conversion.h"
#include "temp_profile.h"
#include "util/ini_file.h"

namespace linovex::listctl {
namespace {

using testing::TempProfile;

// The flags most tests use; one test clears kFlagKeepWidths from them and another passes a set of
// its own.
constexpr unsigned kMonitorFlags = 26;
// The widths add up to 390, which fits the 420 pixels ChannelList gives the list, so all five
// columns can be seen in a grabbed image.
constexpr int kWidths[] = {20, 100, 70, 110, 90};

// The monitor's list: five centred columns and the given number of lines "1".."n".
struct ChannelList {
    explicit ChannelList(int lines, unsigned flags = kMonitorFlags) : list(nullptr, flags, 5, 20) {
        list.resize(420, 40 + lines * 22);
        for (int width : kWidths) list.InsertColumn("col", width, Qt::AlignHCenter);
        for (int i = 0; i < lines; ++i) {
            LineTexts texts{std::to_string(i + 1)};
            texts.resize(5, std::string());
            list.InsertLine(i, i, 0, texts);
        }
        list.show();
        QCoreApplication::processEvents();
    }
    // image: the rows as drawn without focus (the focus mark is a dotted frame around the row).
    QImage image() {
        list.clearFocus();
        return list.viewport()->grab().toImage();
    }
    QRect cell(int row, int column) const {
        const QRect r = list.rowRect(row);
        return QRect(list.columnViewportPosition(column), r.top(), list.columnWidthAt(column), r.height());
    }
    TMyListWindow list;
};

// Pixels of the rectangle in which one channel (0 red, 1 green, 2 blue) stands out clearly
// from the other two: the ink of a coloured text, whatever its anti-aliasing.
int pixelsOfHue(const QImage& image, const QRect& rect, int channel) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int v[3] = {c.red(), c.green(), c.blue()};
            // The remainders pick the other two channels: for blue, 2, they are 0 and 1.
            if (v[channel] - v[(channel + 1) % 3] > 60 && v[channel] - v[(channel + 2) % 3] > 60) ++count;
        }
    }
    return count;
}

// The leftmost column of the rectangle holding a pixel darker than the background (the
// row's top and bottom lines, where the focus frame runs, left out).
int leftmostInk(const QImage& image, const QRect& cell) {
    const QRect rect = cell.adjusted(0, 1, 0, -1);
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) return x;
        }
    }
    return -1;
}

// Uses the same threshold and the same trimmed rectangle as leftmostInk. Coloured text counts as
// well: by qGray's weights pure red is 87, the dark green 75 and pure blue 39, all below 128.
int inkPixels(const QImage& image, const QRect& cell) {
    const QRect rect = cell.adjusted(0, 1, 0, -1);
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return count;
}

// --- Lines and cells ---------------------------------------------------------------------

TEST(ListLines, CellsColoursAndLookUpsByPosition) {
    // Sixteen lines make 15 the last valid row, so 16 and 99 below lie beyond the end.
    ChannelList l(16);
    EXPECT_EQ(l.list.textCount(), 5);
    EXPECT_EQ(l.list.GetColumnText(3, 0), "4");
    l.list.SetColumnText(3, 0, std::string("x&y"));
    EXPECT_EQ(l.list.GetColumnText(3, 0), "x&y");
    EXPECT_EQ(l.list.model()->index(3, 0).data().toString(), QStringLiteral("x&y"));  // the item's own text too
    // A cell without a text reads back as an empty string, just as a row or column out of range
    // does.
    l.list.SetColumnText(3, 2, std::nullopt);
    EXPECT_EQ(l.list.GetColumnText(3, 2), "");
    EXPECT_EQ(l.list.GetColumnText(99, 1), "");
    EXPECT_EQ(l.list.GetColumnText(1, 25), "");
    l.list.SetColumnText(99, 1, std::string("nothing"));  // beyond the last line: no change, no crash
    EXPECT_EQ(l.list.lineCount(), 16);
    // The result tells whether the row exists: 1 for the last row, 0 for the one after it.
    EXPECT_EQ(l.list.SetColor(15, 129), 1);
    EXPECT_EQ(l.list.SetColor(16, 129), 0);
    EXPECT_EQ(l.list.GetIndexbyData(7), 7);
    EXPECT_EQ(l.list.GetIndexbyData(70), -1);
}

TEST(ListLines, InsertedAtTheRowOfItsDataOrAtTheEnd) {
    TMyListWindow list(nullptr, kMonitorFlags, 2, 20);
    list.InsertColumn("a", 50, Qt::AlignLeft);
    list.InsertColumn("b", 50, Qt::AlignLeft);
    list.InsertLine(0, 0, 0, {std::string("first")});
    list.InsertLine(0, 0, 0, {std::string("second"), std::nullopt, std::string("x")});
    list.InsertLine(9, 0, 0, {std::string("third")});
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), QStringLiteral("second"));
    EXPECT_EQ(list.model()->index(1, 0).data().toString(), QStringLiteral("first"));
    EXPECT_EQ(list.model()->index(2, 0).data().toString(), QStringLiteral("third"));
    EXPECT_EQ(list.textCount(), 1);  // the last insertion's texts
    list.SetColumnText(0, 0, std::string("first, changed"));  // position 0 is shown at row 1
    EXPECT_EQ(list.model()->index(1, 0).data().toString(), QStringLiteral("first, changed"));
}

// --- What the model serves the view -------------------------------------------------------

TEST(ListModel, RolesOfACellFromItsLine) {
    ChannelList l(2);
    l.list.SetColumnText(1, 3, std::string("M\xFCller & Co"));
    l.list.SetColor(1, kBoldBit | 8);
    const QAbstractItemModel& m = *l.list.model();
    EXPECT_EQ(m.index(1, 3).data(Qt::DisplayRole).toString(), QString::fromUtf8("M\xC3\xBCller & Co"));
    EXPECT_EQ(m.index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 150, 0));
    EXPECT_FALSE(m.index(0, 3).data(Qt::ForegroundRole).isValid());  // code 0: the palette's text colour
    const QFont bold = m.index(1, 3).data(Qt::FontRole).value<QFont>();
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_EQ(bold.pixelSize(), QFontMetrics(l.list.font()).height() + 1);
    EXPECT_FALSE(m.index(0, 3).data(Qt::FontRole).isValid());
    for (int row = 0; row < 2; ++row) {  // rows 0 and 1 share the first band
        EXPECT_EQ(m.index(row, 3).data(Qt::BackgroundRole).value<QBrush>().color(),
                  l.list.palette().color(QPalette::Button));
    }
    const auto alignment = [&m](int column) {
        return Qt::Alignment(m.index(0, column).data(Qt::TextAlignmentRole).toInt());
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft | Qt::AlignVCenter);  // column 0 is always left-aligned
    EXPECT_EQ(alignment(2), Qt::AlignHCenter | Qt::AlignVCenter);
    // A text is shown from its first 259 characters, and kept whole.
    l.list.SetColumnText(0, 1, std::string(300, 'x'));
    EXPECT_EQ(m.index(0, 1).data().toString().size(), kDrawnTextLimit);
    EXPECT_EQ(l.list.GetColumnText(0, 1).size(), 300u);
}

// One dataChanged signal: row, first and last column, roles.
using Signalled = std::tuple<int, int, int, std::vector<int>>;

std::vector<Signalled> takeSignalled(QSignalSpy& spy) {
    std::vector<Signalled> out;
    for (const QList<QVariant>& args : spy) {
        const auto first = args[0].value<QModelIndex>();
        const auto last = args[1].value<QModelIndex>();
        EXPECT_EQ(first.row(), last.row());
        const QList<int> roles = args[2].value<QList<int>>();
        out.emplace_back(first.row(), first.column(), last.column(), std::vector<int>(roles.begin(), roles.end()));
    }
    spy.clear();
    return out;
}

TEST(ListModel, AChangeSignalsOnlyTheCellsAndRolesItChanged) {
    ChannelList l(4);
    QSignalSpy spy(l.list.model(), &QAbstractItemModel::dataChanged);
    l.list.SetColumnText(2, 3, std::string("0301234567"));
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{2, 3, 3, {Qt::DisplayRole}}}));
    l.list.SetColumnText(2, 3, std::string("0301234567"));  // the same text: nothing to repaint
    l.list.SetColumnText(2, 2, std::string());              // empty before, empty now
    l.list.SetColumnText(2, 7, std::string("kept"));         // beyond the shown columns
    EXPECT_EQ(takeSignalled(spy), std::vector<Signalled>{});
    EXPECT_EQ(l.list.GetColumnText(2, 7), "kept");
    l.list.SetColor(2, 1);  // red text; the band belongs to the row, the weight stays
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{2, 0, 4, {Qt::ForegroundRole}}}));
    l.list.SetColor(2, 129);
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{2, 0, 4, {Qt::FontRole}}}));
    l.list.SetColor(2, 129);
    l.list.SetColor(2, 128 + 13);  // another code of the normal text colour
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{2, 0, 4, {Qt::ForegroundRole}}}));

    ChannelList marked(2, kFlagMarkedRows | kFlagSingleSelection);
    QSignalSpy markedSpy(marked.list.model(), &QAbstractItemModel::dataChanged);
    marked.list.SetColor(1, 64);
    EXPECT_EQ(takeSignalled(markedSpy), (std::vector<Signalled>{{1, 0, 4, {Qt::BackgroundRole}}}));
}

// A faint cell is served in the dim grey whatever its line's colour code, and goes back to the
// line's colour when it is no longer faint; each change signals that cell's foreground alone.
TEST(ListModel, AFaintCellKeepsItsGreyWhileTheLineChangesColour) {
    ChannelList l(2);
    const QAbstractItemModel& m = *l.list.model();
    const auto foreground = [&m](int row, int column) { return m.index(row, column).data(Qt::ForegroundRole); };
    l.list.SetColor(1, 8);
    QSignalSpy spy(l.list.model(), &QAbstractItemModel::dataChanged);
    l.list.SetColumnFaint(1, 3, true);
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{1, 3, 3, {Qt::ForegroundRole}}}));
    l.list.SetColumnFaint(1, 3, true);   // already faint
    l.list.SetColumnFaint(9, 3, true);   // no such line
    l.list.SetColumnFaint(1, 25, true);  // no such column
    EXPECT_EQ(takeSignalled(spy), std::vector<Signalled>{});
    for (const int code : {8, 1, 0, kBoldBit | 1}) {
        SCOPED_TRACE(code);
        l.list.SetColor(1, code);
        EXPECT_EQ(foreground(1, 3).value<QBrush>().color(), QColor(kFaintTextRgb));
        EXPECT_EQ(foreground(1, 2), foreground(1, 1)) << "the line's other cells keep its colour";
    }
    EXPECT_FALSE(foreground(0, 3).isValid());
    spy.clear();
    l.list.SetColumnFaint(1, 3, false);
    EXPECT_EQ(takeSignalled(spy), (std::vector<Signalled>{{1, 3, 3, {Qt::ForegroundRole}}}));
    EXPECT_EQ(foreground(1, 3).value<QBrush>().color(), QColor(255, 0, 0));
}

// --- Column widths in the profile --------------------------------------------------------

TEST(ListWidths, RestoredFromTheProfileByPlace) {
    constexpr int kInserted = -1;  // the width the column got when inserted
    struct Case {
        const char* name;
        const char* stored;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"all five, as stored", "25,101,71,111,91", {25, 101, 71, 111, 91}},
        {"a small width keeps its place", "30,8,120", {30, kInserted, 120, kInserted, kInserted}},
        {"surplus numbers ignored", "21,22,23,24,25,26,27", {21, 22, 23, 24, 25}},
        {"empty value", "", {kInserted, kInserted, kInserted, kInserted, kInserted}},
        {"garbage", "x,,y", {kInserted, kInserted, kInserted, kInserted, kInserted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProfile profile;
        profile.write(std::string("[Orbalink]\n20=") + c.stored + "\n");
        ChannelList l(2);
        std::vector<int> inserted;
        for (int i = 0; i < 5; ++i) inserted.push_back(l.list.columnWidthAt(i));
        l.list.LoadColumnWidth();
        for (int i = 0; i < 5; ++i) {
            const int expected = c.expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(l.list.columnWidthAt(i), expected == kInserted ? inserted[static_cast<std::size_t>(i)] : expected)
                << i;
        }
    }
}

TEST(ListWidths, SavedForTheTextCountAndRestoredAgain) {
    TempProfile profile;
    profile.write("[Orbalink]\n20=25,101,71,111,91\n");
    {
        ChannelList l(2);
        l.list.LoadColumnWidth();
        l.list.setColumnWidth(3, 140);
        EXPECT_TRUE(l.list.CanClose());
    }
    EXPECT_NE(profile.text().find("20=25,101,71,140,91\n"), std::string::npos) << profile.text();
    ChannelList again(2);
    again.list.LoadColumnWidth();
    EXPECT_EQ(again.list.columnWidthAt(3), 140);
}

// The widths are those of the reference font, grown with the font in use: the longest status
// texts fit the Status column whatever the font and its size.
TEST(ListWidths, ScaledToTheFontSoTheStatusTextsFit) {
    const QFont original = QApplication::font();
    struct Case {
        const char* family;  // nullptr: the platform's default font
        int points;
    };
    const Case cases[] = {{nullptr, 0},         {"DejaVu Sans", 9},       {"DejaVu Sans", 10},
                          {"DejaVu Sans", 12},  {"DejaVu Serif", 10},     {"DejaVu Sans Mono", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family != nullptr ? c.family : "default");
        SCOPED_TRACE(c.points);
        QApplication::setFont(c.family != nullptr ? QFont(QString::fromLatin1(c.family), c.points) : original);
        ChannelList l(2);
        if (c.family != nullptr) {
            ASSERT_EQ(QFontInfo(l.list.font()).family(), QString::fromLatin1(c.family));
        }
        const QFontMetrics metrics(l.list.font());
        for (const char* status : {"< belegt (00:00)", "> belegt (123:59)"}) {
            EXPECT_GE(l.list.columnWidthAt(1), metrics.horizontalAdvance(QString::fromLatin1(status)) + kFitMargin)
                << status;
        }
        // Every column grows alike: the Status column stays five times the number column.
        EXPECT_NEAR(l.list.columnWidthAt(1), 5 * l.list.columnWidthAt(0), 5);
    }
    QApplication::setFont(original);
}

TEST(ListWidths, AFontChangeRescalesTheColumnsNobodyResized) {
    TempProfile profile;
    profile.write("[Orbalink]\n20=0,0,0,77\n");
    ChannelList l(2);
    l.list.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    l.list.LoadColumnWidth();
    l.list.setColumnWidth(2, 66);  // the user's
    const int small = l.list.columnWidthAt(1);
    l.list.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
    EXPECT_GE(l.list.columnWidthAt(1), small * 9 / 5);
    EXPECT_EQ(l.list.columnWidthAt(2), 66);
    EXPECT_EQ(l.list.columnWidthAt(3), 77);  // from the profile
}

TEST(ListWidths, NothingWrittenWithoutWidthsOrWithoutTheFlag) {
    TempProfile profile;
    profile.write("[Orbalink]\n20=1,2,3\n");
    {
        TMyListWindow list(nullptr, kMonitorFlags, 5, 20);  // no line: text count 0
        list.InsertColumn("a", 50, Qt::AlignLeft);
        list.CanClose();
    }
    {
        ChannelList l(2, kMonitorFlags & ~kFlagKeepWidths);
        l.list.CanClose();
    }
    EXPECT_EQ(profile.text(), "[Orbalink]\n20=1,2,3\n");
}

// --- Notices -------------------------------------------------------------------------------

TEST(ListNotices, InputBecomesNoticesToTheOwner) {
    ChannelList l(4);
    QSignalSpy spy(&l.list, &TMyListWindow::notice);
    // Makes row 2 current, which the notice for the Return key must report.
    l.list.setCurrentIndex(l.list.model()->index(2, 0));
    spy.clear();
    // Takes the last notice, so others posted ahead of it for the same input do not matter, and
    // empties the spy for the next step. Without a notice the result is an empty vector, which
    // fails the comparison instead of reading a missing entry.
    const auto lastNotice = [&spy]() -> std::vector<int> {
        QCoreApplication::processEvents();  // notices are posted
        if (spy.isEmpty()) return {};
        const QList<QVariant> args = spy.takeLast();
        spy.clear();
        return {args[0].toInt(), args[1].toInt(), args[2].toInt()};
    };
    // An ordinary key counts as a click with 0 as the third value, since no column was pointed at.
    QTest::keyClick(&l.list, Qt::Key_A);
    EXPECT_EQ(lastNotice(), (std::vector<int>{kNoticeClick, 20, 0}));
    QTest::keyClick(&l.list, Qt::Key_Return);
    EXPECT_EQ(lastNotice(), (std::vector<int>{kNoticeActivate, 20, 2}));
    const QRect cell = l.cell(1, 3);
    QTest::mouseClick(l.list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(lastNotice(), (std::vector<int>{kNoticeClick, 20, 3}));  // the column under the pointer
    // A press without a release is enough for this notice, and it carries 0 although the pointer
    // is over column 3.
    QTest::mousePress(l.list.viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(lastNotice(), (std::vector<int>{kNoticeRightButton, 20, 0}));
}

// The selected row is said by the selection model's signal, once per new row; painting says
// nothing.
TEST(ListNotices, ASelectedRowIsSaidOnceAndNotWhenPainted) {
    ChannelList l(4);
    QSignalSpy spy(&l.list, &TMyListWindow::notice);
    const auto notices = [&spy] {
        QCoreApplication::processEvents();  // notices are posted
        std::vector<std::vector<int>> out;
        for (const QList<QVariant>& args : spy) out.push_back({args[0].toInt(), args[1].toInt(), args[2].toInt()});
        spy.clear();
        return out;
    };
    const auto select = [&l](int row) {
        l.list.selectionModel()->select(l.list.model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    notices();  // those of the focus the shown list got
    select(2);
    EXPECT_EQ(notices(), (std::vector<std::vector<int>>{{kNoticeClick, 20, 2}}));
    for (int i = 0; i < 3; ++i) l.image();  // the selected row painted again and again
    l.list.SetColumnText(2, 1, std::string("belegt"));
    l.list.viewport()->repaint();
    select(2);
    EXPECT_EQ(notices(), std::vector<std::vector<int>>{});
    select(0);
    EXPECT_EQ(notices(), (std::vector<std::vector<int>>{{kNoticeClick, 20, 0}}));
    l.list.selectionModel()->clearSelection();
    select(0);  // selected anew after none was
    EXPECT_EQ(notices(), (std::vector<std::vector<int>>{{kNoticeClick, 20, 0}}));
}

// --- Fitting texts ---------------------------------------------------------------------------

TEST(ListDrawing, FitTextCutsWithThreeDots) {
    QFont font;
    // A size in pixels keeps the font independent of the screen's resolution.
    font.setPixelSize(12);
    const QFontMetrics m(font);
    const QString text = QStringLiteral("0301234567");
    // The smallest width at which the whole text fits; one pixel less forces the cut tested below.
    const int exact = m.horizontalAdvance(text) + kFitMargin;
    // Starts as true, so that the check for false proves fitText wrote to it.
    bool shortened = true;
    EXPECT_EQ(fitText(text, m, exact, kFitMargin, &shortened), text);  // fits exactly
    EXPECT_FALSE(shortened);
    const QString cut = fitText(text, m, exact - 1, kFitMargin, &shortened);
    EXPECT_TRUE(shortened);
    ASSERT_TRUE(cut.endsWith(QStringLiteral("...")));
    const QString kept = cut.chopped(3);
    EXPECT_TRUE(text.startsWith(kept));
    EXPECT_LE(m.horizontalAdvance(kept) + kFitMargin + m.horizontalAdvance(QStringLiteral("...")), exact - 1);
    // The longest beginning that fits: one character more would not.
    EXPECT_GT(m.horizontalAdvance(text.left(kept.size() + 1)) + kFitMargin + m.horizontalAdvance(QStringLiteral("...")),
              exact - 1);
    // Three pixels do not hold even the dots, yet the first character is kept: the result may be
    // wider than the space given.
    EXPECT_EQ(fitText(QStringLiteral("W"), m, 3, kFitMargin), QStringLiteral("W..."));  // one character stays
    // An empty text gets no dots, even at width 0.
    EXPECT_EQ(fitText(QString(), m, 0, kFitMargin), QString());
}

TEST(ListDrawing, CodeColoursOfTheTable) {
    struct Case {
        int code;
        std::optional<QRgb> colour;
    };
    // The bits 64 and 128 leave the colour alone: 129 is 128 + 1 and gives the red of code 1, 72
    // is 64 + 8 and gives the green of code 8. Codes without a colour of their own give nullopt.
    const Case cases[] = {{0, std::nullopt},          {1, qRgb(255, 0, 0)},      {2, qRgb(0, 0, 255)},
                          {3, std::nullopt},          {4, qRgb(255, 255, 255)},  {8, qRgb(0, 150, 0)},
                          {12, qRgb(128, 0, 128)},    {13, std::nullopt},        {129, qRgb(255, 0, 0)},
                          {64 + 8, qRgb(0, 150, 0)},  {63, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto colour = textColourOf(c.code);
        ASSERT_EQ(colour.has_value(), c.colour.has_value());
        if (colour) {
            EXPECT_EQ(colour->rgb(), *c.colour);
        }
    }
}

// --- Drawn pixels ----------------------------------------------------------------------------

// The delegate paints what the roles say, whichever model gives them.
TEST(ListDrawing, TheDelegatePaintsFromTheRoles) {
    QStandardItemModel model(1, 2);
    auto* item = new QStandardItem(QStringLiteral("MMMM"));
    item->setForeground(QColor(0, 0, 255));
    item->setBackground(QColor(255, 255, 0));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model.setItem(0, 1, item);
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(new ListRowDelegate(&view));
    view.setRootIsDecorated(false);
    view.resize(300, 100);
    view.setColumnWidth(0, 50);
    view.setColumnWidth(1, 200);
    view.show();
    QCoreApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(model.index(0, 1));
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.center().y()), QColor(255, 255, 0));
    EXPECT_GT(pixelsOfHue(image, cell, 2), 10);             // blue text
    EXPECT_GT(leftmostInk(image, cell), cell.center().x());  // on the right
}

TEST(ListDrawing, RowsBandedInPairs) {
    ChannelList l(6);
    const QImage image = l.image();
    const QColor face = l.list.palette().color(QPalette::Button);
    const QColor window = l.list.palette().color(QPalette::Base);
    // With equal colours the loop below would pass without any bands, so the test stops here.
    ASSERT_NE(face, window);
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        // A spot of the Gegenstelle column, which holds no text.
        const QPoint spot = l.cell(row, 3).center();
        // Pairs alternate from the top: rows 0 and 1 have the button colour, 2 and 3 the base
        // colour, 4 and 5 the button colour again.
        EXPECT_EQ(image.pixelColor(spot), (row % 4 < 2) ? face : window);
    }
}

TEST(ListDrawing, TextColoursByCode) {
    ChannelList l(6);
    const int codes[] = {1, 8, 3, 13, 0, 2};
    for (int row = 0; row < 6; ++row) {
        // Wide letters with thick strokes leave enough full-coloured pixels for the threshold of
        // 10.
        l.list.SetColumnText(row, 1, std::string("MMMMMM"));
        l.list.SetColor(row, codes[row]);
    }
    const QImage image = l.image();
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(codes[row]);
        const QRect cell = l.cell(row, 1);
        // Compares two truth values, so a hue must be present for its own code and absent for the
        // five others.
        EXPECT_EQ(pixelsOfHue(image, cell, 0) > 10, codes[row] == 1);
        EXPECT_EQ(pixelsOfHue(image, cell, 1) > 10, codes[row] == 8);
        EXPECT_EQ(pixelsOfHue(image, cell, 2) > 10, codes[row] == 2);
        EXPECT_GT(inkPixels(image, cell), 10);  // the text is drawn in every case
    }
}

// The faint grey on both backgrounds of the bands (window and button face), in a red and a
// dark-green row: drawn in none of the row's colours, and readable (contrast of 4.5:1 at least).
TEST(ListDrawing, AFaintCellIsGreyAndReadableOnEitherBand) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    ChannelList l(4);
    const int codes[] = {1, 8, 1, 8};  // rows 0 and 1 on the button face, 2 and 3 on the window
    for (int row = 0; row < 4; ++row) {
        l.list.SetColumnText(row, 3, std::string("MMMMMM"));
        l.list.SetColumnText(row, 4, std::string("MMMMMM"));
        l.list.SetColor(row, codes[row]);
        l.list.SetColumnFaint(row, 4, true);
    }
    const QImage image = l.image();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const int hue = codes[row] == 1 ? 0 : 1;
        EXPECT_GT(pixelsOfHue(image, l.cell(row, 3), hue), 10) << "the row's own colour beside it";
        EXPECT_EQ(pixelsOfHue(image, l.cell(row, 4), hue), 0);
        EXPECT_GT(inkPixels(image, l.cell(row, 4)), 10);
        const QColor background = image.pixelColor(l.cell(row, 4).topLeft() + QPoint(1, 1));
        const double lighter = luminance(background) + 0.05;
        const double darker = luminance(QColor(kFaintTextRgb)) + 0.05;
        EXPECT_GE(lighter / darker, 4.5);
    }
}

TEST(ListDrawing, BoldTextHasMoreInk) {
    ChannelList l(2);
    for (int row = 0; row < 2; ++row) l.list.SetColumnText(row, 1, std::string("belegt"));
    l.list.SetColor(1, 128);
    const QImage image = l.image();
    // Both rows hold the same text and differ in code 128 alone. Bold needs over a fifth more ink:
    // against 100 dark pixels, more than 120.
    EXPECT_GT(inkPixels(image, l.cell(1, 1)), inkPixels(image, l.cell(0, 1)) * 6 / 5);
}

TEST(ListDrawing, AlignedWhenItFitsLeftWhenCut) {
    ChannelList l(2);
    l.list.SetColumnText(0, 2, std::string("4711"));
    l.list.SetColumnText(1, 2, std::string("4711471147114711471147114711"));
    const QImage image = l.image();
    const QRect fits = l.cell(0, 2);
    const QRect cut = l.cell(1, 2);
    // In the 70-pixel column a centred text starts beyond 15 pixels when it is less than 40 wide,
    // which tells centring from left alignment.
    EXPECT_GT(leftmostInk(image, fits), fits.left() + 15);  // centred
    const int left = leftmostInk(image, cut);
    // Also catches a cell with no ink: leftmostInk then returns -1, which is left of the column.
    EXPECT_GE(left, cut.left() + kTextInset);
    EXPECT_LE(left, cut.left() + kTextInset + 3);  // cut texts start at the left
    // The cut text keeps within its column: the next column's first pixels stay background.
    const QRect next = l.cell(1, 3);
    EXPECT_EQ(inkPixels(image, QRect(next.left(), next.top(), 3, next.height())), 0);
}

TEST(ListDrawing, SelectedRowInHighlightColoursWhateverItsCode) {
    ChannelList l(2);
    l.list.SetColumnText(0, 1, std::string("klingelt"));
    l.list.SetColor(0, 8);
    // Names one cell, but the Rows flag extends the selection to the whole line; this is why the
    // empty cell in column 3 can be checked for the highlight colour.
    l.list.selectionModel()->select(l.list.model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    const QImage image = l.image();
    const QColor highlight = l.list.palette().color(QPalette::Highlight);
    EXPECT_EQ(image.pixelColor(l.cell(0, 3).center()), highlight);
    // Code 8 would draw this text green, so a single green pixel would mean the code had won over
    // the selection.
    EXPECT_EQ(pixelsOfHue(image, l.cell(0, 1), 1), 0);
}

TEST(ListDrawing, OnlyTheFocusedRowCarriesTheFocusMark) {
    ChannelList l(4);
    l.list.setFocus();
    l.list.setCurrentIndex(l.list.model()->index(2, 0));
    const QImage focused = l.list.viewport()->grab().toImage();
    const QImage unfocused = l.image();
    const auto same = [&](int row) {
        const QRect r = l.list.rowRect(row);
        return focused.copy(r) == unfocused.copy(r);
    };
    EXPECT_TRUE(same(0));
    EXPECT_TRUE(same(1));
    EXPECT_FALSE(same(2));
    EXPECT_TRUE(same(3));
    // Only a frame: inside it the focused row's texts and colours are what they were.
    const QRect inside = l.list.rowRect(2).adjusted(2, 2, -2, -2);
    EXPECT_EQ(focused.copy(inside), unfocused.copy(inside));
}

TEST(ListDrawing, MarkedRowsWithFlagFour) {
    // With the usual bands rows 0 and 1 would share the button colour. Under this flag set the
    // background depends on the row's code instead, so the two rows must differ.
    ChannelList l(2, 4 | kFlagSingleSelection);
    l.list.SetColor(1, 64);
    const QImage image = l.image();
    EXPECT_EQ(image.pixelColor(l.cell(0, 3).center()), l.list.palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(l.cell(1, 3).center()), l.list.palette().color(QPalette::Button));
}

// Texts typed or shown in the widgets, to and from the monitor's bytes: a character the page
// lacks is '?' per UTF-16 unit (so two for one outside the basic plane); controls pass.
TEST(TextConversion, WindowsBytesBothWays) {
    EXPECT_EQ(toCp1252(QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC\t\xC5\xB8")), "M\xFCller \x80\t\x9F");
    EXPECT_EQ(toCp1252(QString::fromUtf8("\xC2\x81 \xF0\x9F\x98\x80 \xE2\x84\xA2")), "? ?? \x99");
    EXPECT_EQ(fromCp1252("M\xFCller \x80\x81"), QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace linovex::listctl
