#pragma once
// The export of what the call list shows: the calls a filter takes, in the list's order and
// columns, as CSV (RFC 4180: UTF-8, CRLF line ends, a field quoted when it holds a comma, a
// quote or a line break), the captions as its first line. Rows stream from the store to the
// sink one by one, never the whole selection in memory.
#include <functional>
#include <string>
#include <string_view>

#include "app/desktop/calllist/call_texts.h"
#include "history/history_store.h"

namespace linovex::desktop {

// Sink: takes the next bytes; false when they could not be written.
using CsvSink = std::function<bool(std::string_view bytes)>;

// writeCallsCsv: false when the store (error set) or the sink (error empty) failed.
bool writeCallsCsv(history::HistoryStore& store, const history::CallFilter& filter, history::CallOrder order,
                   const CallTexts& texts, const CsvSink& sink, std::string& error);

}  // namespace linovex::desktop
