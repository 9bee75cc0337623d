/*
 * Turns the fields of a stored call into the UTF-8 texts of the list's cells, and a chosen period
 * into the time bounds of a call filter. cellText picks the text for a column and hands time,
 * duration and result to their own functions. The captions come in through a CallTexts filled
 * beforehand by fetch, so formatting a cell reads nothing from the language store.
 */
#include "app/desktop/calllist/call_texts.h"

#include <algorithm>

#include "history/local_dates.h"
#include "lang/builtin_texts.h"
#include "report/report_options.h"
#include "report/report_output.h"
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
    // The size is tested first, so a shorter or empty time comes back unchanged;
    // "2024-05-15T09:30:00" becomes "2024-05-15 09:30:00".
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

std::string durationText(const history::HistoryCall& call) {
    // Both must be missing: a call that connected but lasted 0 seconds still gets a duration text.
    if (!call.connect && call.seconds == 0) return {};
    return report::durationText(call.seconds);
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
    // Both bounds go first, so All, or a period that periodRange refuses, leaves no old range
    // behind.
    filter.from.reset();
    filter.to.reset();
    const char* word = period == Period::Today       ? "today"
                       : period == Period::Yesterday ? "yesterday"
                       : period == Period::Week      ? "week"
                       : period == Period::Month     ? "month"
                       : period == Period::Year      ? "year"
                                                     : nullptr;
    std::string from;
    std::string to;
    if (word == nullptr || !report::periodRange(word, today, from, to)) return;
    // The report's period ends with the week, month or year; the list's with today, so that
    // the chart draws no days still to come. The dates compare as text.
    filter.from = from + "T00:00:00";
    // daysBefore with -1 gives tomorrow, whose midnight is the latest end. On Wednesday 2024-05-15
    // a week ending at 2024-05-20 is cut to 2024-05-16T00:00:00, while an earlier end stays.
    filter.to = std::min(to, history::daysBefore(today, -1)) + "T00:00:00";
}

}  // namespace linovex::desktop
