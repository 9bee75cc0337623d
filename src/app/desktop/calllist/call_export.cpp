/*
 * Streams a selection of calls from the store as CSV to a sink. The header and each call go
 * through the same line helper into one buffer, which flush hands on once it has reached 64 KiB
 * and once more at the end. A sink failure is remembered, and the remaining rows are then passed
 * over.
 */
#include "app/desktop/calllist/call_export.h"

#include <limits>

#include "util/text.h"

namespace linovex::desktop {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

bool writeCallsCsv(history::HistoryStore& store, const history::CallFilter& filter, history::CallOrder order,
                   const CallTexts& texts, const CsvSink& sink, std::string& error) {
    std::string chunk;
    bool sinkFailed = false;
    const auto flush = [&] {
        // After a failure the sink is not called again, and an empty buffer is not sent.
        if (!sinkFailed && !chunk.empty() && !sink(chunk)) sinkFailed = true;
        chunk.clear();
    };
    const auto line = [&](const auto& field) {
        for (int column = 0; column < kCallColumns; ++column) {
            if (column > 0) chunk += ',';
            chunk += csvField(field(static_cast<CallListColumn>(column)));
        }
        chunk += "\r\n";
        // Checked after a whole line, so a chunk ends at a line's end and may exceed the limit by
        // part of a line.
        if (chunk.size() >= kChunkBytes) flush();
    };
    line([&texts](CallListColumn column) -> std::string_view { return texts.headers[static_cast<std::size_t>(column)]; });
    // One query that streams its rows: paging with an offset would read the skipped rows again.
    const bool read = store.selectPage(filter, order, 0, std::numeric_limits<std::int64_t>::max(),
                                       [&](const history::HistoryCall& call) {
                                           if (sinkFailed) return;
                                           line([&](CallListColumn column) { return cellText(call, column, texts); });
                                       });
    flush();
    // A failure of the store is reported first, even when the sink failed as well.
    if (!read) {
        error = store.error();
        return false;
    }
    if (sinkFailed) {
        error.clear();  // the sink knows why
        return false;
    }
    return true;
}

}  // namespace linovex::desktop
