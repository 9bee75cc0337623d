#include "app/desktop/calllist/call_texts.h"

#include <cstdio>

#include "history/local_dates.h"
#include "lang/builtin_texts.h"
#include "util/text.h"

namespace linovex::desktop {

namespace {

std::string caption(const BuiltInText& text) { return cp1252ToUtf8(fetchText(text)); }

}  // namespace

CallTexts CallTexts::fetch() {
    CallTexts t;
    t.headers = {caption(texts::kCallListTime),   caption(texts::kCallListDirection), caption(texts::kCallListOwn),
                 caption(texts::kCallListRemote), caption(texts::kCallListName),      caption(texts::kCallListDuration),
                 caption(texts::kCallListResult)};
    t.incoming = caption(texts::kCallListIncoming);
    t.outgoing = caption(texts::kCallListOutgoing);
    t.answered = caption(texts::kCallListAnswered);
    t.missed = caption(texts::kCallListMissed);
    t.busy = caption(texts::kCallListBusy);
    return t;
}

std::string timeText(const std::string& localTime) {
    std::string text = localTime;
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

std::string durationText(const history::HistoryCall& call) {
    if (!call.connect && call.seconds == 0) return {};
    const long long s = call.seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
    return text;
}

std::string resultText(const history::HistoryCall& call, const CallTexts& texts) {
    switch (history::resultOf(call)) {
        case history::CallResult::Answered: return texts.answered;
        case history::CallResult::Missed: return texts.missed;
        case history::CallResult::Busy: return texts.busy;
        case history::CallResult::Other: break;
    }
    return call.cause;
}

std::string cellText(const history::HistoryCall& call, CallListColumn column, const CallTexts& texts) {
    switch (column) {
        case CallListColumn::Time: return timeText(call.start);
        case CallListColumn::Direction: return call.incoming ? texts.incoming : texts.outgoing;
        case CallListColumn::Own: return call.own;
        case CallListColumn::Remote: return call.remote;
        case CallListColumn::Name: return call.name;
        case CallListColumn::Duration: return durationText(call);
        case CallListColumn::Result: return resultText(call, texts);
    }
    return {};
}

void setPeriod(history::CallFilter& filter, Period period, const std::string& today) {
    filter.from.reset();
    filter.to.reset();
    const auto date = history::parseDate(today);
    if (period == Period::All || !date) return;
    const auto at = [](const std::string& day) { return day + "T00:00:00"; };
    const std::string tomorrow = history::daysBefore(today, -1);
    switch (period) {
        case Period::All: return;
        case Period::Today: filter.from = at(today); break;
        case Period::Yesterday:
            filter.from = at(history::daysBefore(today, 1));
            filter.to = at(today);
            return;
        case Period::Week:
            filter.from = at(history::daysBefore(today, history::weekdayOf(date->year, date->month, date->day)));
            break;
        case Period::Month: filter.from = at(history::dateText(date->year, date->month, 1)); break;
        case Period::Year: filter.from = at(history::dateText(date->year, 1, 1)); break;
    }
    filter.to = at(tomorrow);
}

}  // namespace linovex::desktop
