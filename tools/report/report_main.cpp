// linovex-report: the calls of the monitor's history, listed or summed up; the import of a
// call log and the rebuild of the store from it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime/monitor_setup.h"
#include "history/call_log_file.h"
#include "history/history_settings.h"
#include "history/history_writer.h"
#include "history/local_dates.h"
#include "history/pg_db.h"
#include "report/report_locale.h"
#include "lang/language_choice.h"
#include "numbers/number_directory.h"
#include "report_lookup.h"
#include "report/report_options.h"
#include "report/report_output.h"
#include "util/files.h"
#include "util/profile_keys.h"
#include "util/version.h"

namespace {

using namespace linovex;
using namespace linovex::report;

// monitorLogFolder: where the monitor beside this program keeps its call log.
std::string monitorLogFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    return dataFolderFor(programFolderOf(self));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int fail(int code, const std::string& text) {
    std::fprintf(stderr, "linovex-report: %s\n", text.c_str());
    return code;
}

bool writeOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// importInto: the calls of the call log at logPath into the open store as the monitor's,
// with what it came to on standard output and the lines it could not take on standard error.
int importInto(history::HistoryStore& store, const std::string& logPath, const std::string& monitor) {
    std::vector<history::HistoryCall> calls;
    history::ImportCounts counts;
    std::string error;
    if (!history::readCallLog(logPath, calls, counts, error)) return fail(kExitUnreadable, error);
    for (history::HistoryCall& call : calls) call.monitor = monitor;
    if (!store.insertAll(calls, counts.added, counts.alreadyThere)) {
        return fail(kExitUnwritable, "cannot write the history: " + store.error());
    }
    for (const std::size_t line : counts.notCallLineNumbers) {
        std::fprintf(stderr, "linovex-report: %s:%zu: not a call-log line\n", logPath.c_str(), line);
    }
    std::printf("%s: %zu calls added, %zu already in the history, %zu lines not call-log lines\n", logPath.c_str(),
                counts.added, counts.alreadyThere, counts.notCallLines);
    return std::fflush(stdout) == 0 ? kExitOk : kExitUnwritable;
}

// importMonitor: the name an imported log's calls get: --monitor, else the one the monitor
// writing that log gives its calls.
std::string importMonitor(const ReportOptions& options, const std::string& logPath) {
    return options.monitor ? *options.monitor : history::monitorName(folderOf(logPath));
}

int runImport(const ReportOptions& options, const std::string& db) {
    const std::string monitor = importMonitor(options, options.logPath);
    history::HistoryStore store;
    history::StoreOptions storeOptions;
    storeOptions.monitor = monitor;
    if (!store.open(db, history::HistoryStore::Access::Write, storeOptions)) {
        return fail(kExitUnwritable, "cannot open the history: " + store.error() + "\n(" +
                                         history::rebuildHint(db) + ")");
    }
    return importInto(store, options.logPath, monitor);
}

// runRebuild: a new store from the call log, made beside the old one and put in its place
// only when complete, so a failed rebuild leaves what was there.
int runRebuild(const std::string& db, const std::string& logPath, const std::string& monitor) {
    if (history::isServerUrl(db)) {
        return fail(kExitUsage, "--rebuild makes a store file anew; a server's calls are not replaced (--import adds "
                                "what a call log has and the server lacks)");
    }
    const std::string fresh = db + ".rebuild";
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(fresh + suffix, ec);
    int code = kExitOk;
    {
        history::HistoryStore store;
        if (!store.open(fresh, history::HistoryStore::Access::Write)) {
            return fail(kExitUnwritable, "cannot make a new history: " + store.error());
        }
        code = importInto(store, logPath, monitor);
    }
    if (code != kExitOk) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(fresh + suffix, ec);
        return code;
    }
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(db + suffix, ec);
    std::filesystem::rename(fresh, db, ec);
    if (ec) return fail(kExitUnwritable, "cannot put the new history in place of " + db + ": " + ec.message());
    return kExitOk;
}

// counts: the store's counts of the selection for a summary of kind.
bool counts(history::HistoryStore& store, const history::CallFilter& filter, SummaryKind kind,
            std::vector<SummaryRow>& rows) {
    std::vector<SummaryRow> counted;
    if (!store.countBy(filter, countKeyOf(kind), [&](const SummaryRow& r) { counted.push_back(r); })) return false;
    rows = rollUp(kind, counted);
    return true;
}

int runView(const ReportOptions& options, const std::string& db) {
    history::HistoryStore store;
    if (!store.open(db, history::HistoryStore::Access::Read)) {
        if (history::isServerUrl(db)) return fail(kExitUnreadable, "cannot read the history: " + store.error());
        return fail(kExitUnreadable, "cannot read the history: " + store.error() + "\n(to make it anew: " +
                                         "linovex-report --rebuild --db " + db + ")");
    }
    const ReportLocale locale = reportLocaleOfProcess();
    std::string text;
    if (options.action == Action::Summary) {
        // Counted by the store: a summary of a million calls never reads them one by one.
        std::vector<SummaryRow> rows;
        std::vector<SummaryRow> days;
        if (!counts(store, options.filter, options.summary, rows) ||
            (options.format == Format::Html && options.summary != SummaryKind::Day &&
             !counts(store, options.filter, SummaryKind::Day, days))) {
            return fail(kExitUnreadable, "cannot read the history: " + store.error());
        }
        text = formatSummary(options.format, options.summary, rows, locale, days);
    } else {
        std::vector<history::HistoryCall> calls;
        if (!store.select(options.filter, [&](const history::HistoryCall& c) { calls.push_back(c); })) {
            return fail(kExitUnreadable, "cannot read the history: " + store.error());
        }
        text = formatCalls(options.format, calls, locale);
    }
    return writeOut(text) ? kExitOk : fail(kExitUnwritable, "cannot write the report");
}

// runLookup: the number read as the monitor reads it, with the profile's contacts and phone book.
int runLookup(const std::string& number) {
    const std::string locale = messagesLocaleOfProcess();
    NumberDirectory numbers(readNumberSettings(locale), isGermanLocale(locale) || locale.empty() ? "de" : "en");
    for (const std::string& said : numbers.contacts().load()) std::fprintf(stderr, "linovex-report: %s\n", said.c_str());
    const std::string folder = profile::readString(profile::keys::kPhoneBookFolder);
    NRLIST* phoneBook = folder.empty() ? nullptr : NRLISTRead(folder.c_str(), folder.c_str(), nullptr, nullptr, nullptr);
    const std::string text = lookupText(number, numbers, phoneBook, joinPath(folder, "telbook.dat"));
    NRLISTFree(phoneBook);
    return writeOut(text) ? kExitOk : fail(kExitUnwritable, "cannot write the report");
}

}  // namespace

int main(int argc, char** argv) {
    // Without TZ the C library looks at /etc/localtime again for every local time it converts,
    // a system call per line of an imported call log; named once, the zone is read once.
    ::setenv("TZ", ":/etc/localtime", 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ReportOptions options;
    std::string error;
    if (!parseArguments(args, history::todayLocal(), options, error)) {
        std::fprintf(stderr, "linovex-report: %s\n%s", error.c_str(), usageText().c_str());
        return kExitUsage;
    }
    switch (options.action) {
        case Action::Help: std::fputs(usageText().c_str(), stdout); return kExitOk;
        case Action::Version: std::printf("linovex-report %s\n", kVersionText); return kExitOk;
        case Action::Lookup: return runLookup(options.lookup);
        default: break;
    }
    const std::string db = options.db ? *options.db : history::defaultHistoryPath(monitorLogFolder());
    switch (options.action) {
        case Action::Import: return runImport(options, db);
        case Action::Rebuild: {
            const std::string log = options.logPath.empty() ? folderOf(db) + "LINOVEX.TXT" : options.logPath;
            return runRebuild(db, log, importMonitor(options, log));
        }
        default: return runView(options, db);
    }
}
