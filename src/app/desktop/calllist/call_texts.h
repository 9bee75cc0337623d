#pragma once
// What the call list shows of a call, column by column (UTF-8), and the periods it filters by.
// The captions are fetched from the language store once, on the window's thread, so that the
// reader's thread (the export) can use them too.
#include <array>
#include <cstdint>
#include <string>

#include "history/history_call.h"
#include "history/history_store.h"

namespace linovex::desktop {

// The columns, in the order of history::CallColumn.
inline constexpr int kCallColumns = 7;
enum class CallListColumn { Time, Direction, Own, Remote, Name, Duration, Result };

// CallTexts: the captions of the list, UTF-8.
struct CallTexts {
    std::array<std::string, kCallColumns> headers;
    std::string incoming, outgoing, answered, missed, busy;
    // fetch: from the language store (the window's thread only).
    static CallTexts fetch();
};

// timeText: "YYYY-MM-DD HH:MM:SS" of the stored local time.
std::string timeText(const std::string& localTime);
// durationText: "H:MM:SS"; empty for a call that was never connected.
std::string durationText(const history::HistoryCall& call);
// resultText: answered, missed, busy or the cause text as the status line showed it.
std::string resultText(const history::HistoryCall& call, const CallTexts& texts);
// cellText: the column's text of a call.
std::string cellText(const history::HistoryCall& call, CallListColumn column, const CallTexts& texts);

// Period: the time range the list shows.
enum class Period { All, Today, Yesterday, Week, Month, Year };
// setPeriod: the filter's from and to for the period, today being the local date "YYYY-MM-DD"
// (weeks begin on Monday); All clears both.
void setPeriod(history::CallFilter& filter, Period period, const std::string& today);

}  // namespace linovex::desktop
