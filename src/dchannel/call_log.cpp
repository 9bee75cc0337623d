#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "dchannel/call_table.h"
#include "dchannel/elements.h"
#include "dchannel/engine.h"
#include "dchannel/q931.h"
#include "dchannel/text_mode.h"
#include "lang/builtin_texts.h"
#include "phonebook/phone_book.h"
#include "phonebook/provider_prefix.h"

namespace linovex {

namespace {

constexpr int kSearchChannel = 0;
constexpr int kSearchSlot = 1;
constexpr std::size_t kWorkTextSize = kNumberTextSize;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
constexpr std::uint32_t kSecondsPerMinute = 60;
constexpr std::size_t kDecimalTextSize = 24;        // any 64-bit number with its sign
constexpr std::int64_t kFirstTwoDigitNumber = 10;

// Drops what does not fit. The early return also keeps limit - text.size() from wrapping round to
// a huge count.
void appendLimited(std::string& text, std::string_view more, std::size_t limit) {
    if (text.size() >= limit) return;
    text.append(more.substr(0, limit - text.size()));
}

std::string_view orQuestionMark(std::string_view number) { return number.empty() ? "?" : number; }

bool beginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool validIndex(int index) { return index >= 0 && index < kCallRecords; }

std::uint32_t callSeconds(const CallRecord& r, std::uint32_t now) { return callDurationSeconds(r.connectTick, now); }

// appendNumber: value in decimal, a minus sign in front when negative.
void appendNumber(std::string& line, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room. to_chars writes no closing zero, hence the length from result.ptr.
    std::array<char, kDecimalTextSize> digits{};
    const std::to_chars_result result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    line.append(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
}

// appendTwoDigitsAtLeast: value in decimal, a zero in front of a single digit.
void appendTwoDigitsAtLeast(std::string& line, std::int64_t value) {
    if (value >= 0 && value < kFirstTwoDigitNumber) line += '0';
    appendNumber(line, value);
}

std::string logLine(const DChannelEngine& e, std::uint32_t controller, const CallRecord& r, std::uint32_t seconds) {
    const LocalTime& t = r.startTime;
    // "dd.mm.yyyy,hh:mm:ss,mm:ss,service," (each field at least two digits, as "%02i" writes it)
    std::string line;
    appendTwoDigitsAtLeast(line, t.day);
    line += '.';
    appendTwoDigitsAtLeast(line, t.month);
    line += '.';
    appendTwoDigitsAtLeast(line, t.year);
    line += ',';
    appendTwoDigitsAtLeast(line, t.hour);
    line += ':';
    appendTwoDigitsAtLeast(line, t.minute);
    line += ':';
    appendTwoDigitsAtLeast(line, t.second);
    line += ',';
    appendTwoDigitsAtLeast(line, seconds / kSecondsPerMinute);
    line += ':';
    appendTwoDigitsAtLeast(line, seconds % kSecondsPerMinute);
    line += ',';
    appendNumber(line, r.service);
    line += ',';
    line += r.incoming != 0 ? '<' : '>';
    line += ',';
    if (e.ControllerCount > 1) {
        line += std::to_string(controller);
        line += '-';
    }
    const std::string_view own = ownNumber(r);
    const std::string_view remote = remoteNumber(r);
    line += own;
    if (r.incoming != 0 && r.redirNumber[0] != '\0') {
        line += '<';
        line += r.redirNumber;
    }
    line += ',';
    line += remote;
    if (r.incoming == 0 && r.redirNumber[0] != '\0') {
        line += '>';
        line += r.redirNumber;
    }
    if (const auto name = e.phoneBookName(remote, own)) {
        line += ',';
        line += *name;
    }
    line += '\n';
    std::string bytes;
    appendTextMode(bytes, line);
    return bytes;
}

}  // namespace

// Works on a copy, so that r.calledNumber keeps the number as dialled for the alarm text.
// "00190123" loses its first 0 and then matches "0190"; the move takes strlen octets from the
// second character on, which includes the closing zero.
void DChannelEngine::checkPremiumNumber(CallRecord& r) {
    char work[kWorkTextSize];
    std::strncpy(work, r.calledNumber, sizeof work - 1);
    // strncpy adds no closing zero when the number fills the buffer.
    work[sizeof work - 1] = '\0';
    if (std::strlen(work) < 2) return;
    // Behind a PBX the line-access 0 comes before an international or national number.
    if (beginsWith(work, "00")) std::memmove(work, work + 1, std::strlen(work));
    LCR_StripProvider(work, ProgramFolder.c_str());
    if (!beginsWith(work, "0190") && !beginsWith(work, "0900")) return;
    PremiumAlarm = 1;
    r.premiumRaised = 1;
    PremiumNumber.assign(r.calledNumber, std::min(std::strlen(r.calledNumber), kPremiumTextLength));
    PremiumMsn.assign(r.callingNumber, std::min(std::strlen(r.callingNumber), kPremiumTextLength));
    // Sent after both numbers are stored, so that a handler can already call premiumAlarmText.
    events_.premiumAlarm(AlarmChange::Raised);
}

std::optional<std::string> DChannelEngine::phoneBookName(std::string_view remote, std::string_view own) const {
    if (PhoneBookActive == 0) return std::nullopt;
    char name[NRLIST_NAME_SIZE] = {};
    const std::string remoteText(remote);
    const std::string ownText(own);
    if (NRLISTSearch(kSearchChannel, PhoneBookFolder.c_str(), PhoneBookFolder.c_str(), PhoneBook, remoteText.c_str(),
                     name, ownText.c_str(), nullptr, false, kSearchSlot) == 0) {
        return std::nullopt;
    }
    return std::string(name, strnlen(name, sizeof name));
}

void DChannelEngine::appendStatus(std::string_view more) { appendLimited(StatusText, more, kStatusTextLength); }

void DChannelEngine::playEventSound(const char* fileName) {
    if (SoundOption != 0) events_.soundRequested(fileName);
}

// Only the event is held back during an alarm; StatusText itself has already changed.
void DChannelEngine::showStatusLine(std::string_view text) {
    if (PremiumAlarm == 0) events_.statusWritten(text);
}

void DChannelEngine::BuildCallText(int index, bool premiumCheck) {
    if (!validIndex(index)) return;
    CallRecord& r = calls.record(index);
    const bool incoming = r.incoming != 0;
    const std::string_view own = ownNumber(r);
    const std::string_view remote = remoteNumber(r);
    StatusText.clear();
    appendStatus(orQuestionMark(own));
    appendStatus(incoming ? "<" : ">");
    appendStatus(orQuestionMark(remote));
    if (const auto name = phoneBookName(remote, own)) {
        appendStatus(" (");
        appendStatus(*name);
        appendStatus(")");
    }
    if (!incoming && premiumCheck) checkPremiumNumber(r);
}

void DChannelEngine::AppendCauseText(int index, const std::uint8_t* elements, std::size_t length) {
    if (!validIndex(index)) return;
    // No premium check here, or the end of a call would raise its alarm a second time.
    BuildCallText(index, false);
    // A call cleared locally shows that alone; causes in the elements are then not looked at.
    if (calls.record(index).localClear == 1) {
        appendStatus(": ");
        appendStatus(fetchText(texts::kClearedLocally));
        showStatusLine(StatusText);
        return;
    }
    // StatusText keeps the plain call text in this case, and no status event is sent.
    if (elements == nullptr) return;
    // Each readable cause with a value lengthens StatusText and reports it again, so two causes
    // give two events, the second with both texts.
    forEachDecodedElement(std::span<const std::uint8_t>(elements, length), [this](const DecodedElement& e) {
        // The same cause value the trace shows: after octet 3, or after octet 3a when there is one.
        if (e.kind() != ElementKind::Cause || !e.readable) return;
        const CauseValue cause = e.cause();
        if (!cause.present) return;
        std::string text = ": ";
        appendCauseValueText(text, cause);
        appendStatus(text);
        showStatusLine(StatusText);
    });
}

void DChannelEngine::WriteCallLog(int index) {
    if (!validIndex(index)) return;
    // Comes before the test of LogOption, so the sound does not depend on logging.
    playEventSound("hangup.wav");
    if (LogOption == 0) return;
    CallRecord& r = calls.record(index);
    // Without a valid start time there is no line to write; the connection time is still cleared.
    if (r.timeValid == 0) {
        r.connectTick = 0;
        return;
    }
    // Records lie in blocks of kCallsPerController and controllers count from 1, so index 0
    // belongs to 1 and index kCallsPerController to 2.
    const auto controller = static_cast<std::uint32_t>(index / kCallsPerController + 1);
    const std::uint32_t seconds = callSeconds(r, clock_->tickCount());
    const std::string line = logLine(*this, controller, r, seconds);
    if (!appendLogLine(line)) return;
    r.logged = 1;
    LoggedCall logged;
    logged.controller = controller;
    logged.index = index;
    // Points to the live record, not a copy, so a handler that needs the values later has to copy
    // them.
    logged.record = &r;
    logged.seconds = seconds;
    logged.line = line;
    events_.callLogged(logged);
    // Cleared only after the event, so that handlers still see when the call was connected.
    r.connectTick = 0;
}

bool DChannelEngine::appendLogLine(const std::string& line) {
    retryPendingLog();
    if (!pendingLog_.empty()) {
        keepLogLine(line);
        return true;
    }
    switch (files_->appendLine(LogPath, line)) {
        case AppendResult::Written:
            LogWritten = 1;
            logUnopenedSaid_ = false;
            return true;
        case AppendResult::NotOpened:
            // The line is lost, as it always was; silence about it is what must not be.
            if (!logUnopenedSaid_) {
                logUnopenedSaid_ = true;
                LogProblem problem;
                problem.kind = LogProblem::Kind::Unopened;
                problem.path = LogPath;
                problem.dropped = 1;
                events_.logProblem(problem);
            }
            return false;
        case AppendResult::Failed: keepLogLine(line); return true;
    }
    return false;
}

void DChannelEngine::keepLogLine(const std::string& line) {
    LogProblem problem;
    problem.path = LogPath;
    if (pendingLog_.size() >= kPendingLogLimit) {
        // Only the first dropped line is reported; the total follows with the Recovered report.
        if (droppedLogLines_++ == 0) {
            problem.kind = LogProblem::Kind::Dropped;
            problem.pending = pendingLog_.size();
            problem.dropped = droppedLogLines_;
            events_.logProblem(problem);
        }
        return;
    }
    pendingLog_.push_back(line);
    // One report for each spell of failures, however many lines are queued during it.
    if (!logFailing_) {
        logFailing_ = true;
        problem.kind = LogProblem::Kind::Failing;
        problem.pending = pendingLog_.size();
        events_.logProblem(problem);
    }
}

void DChannelEngine::retryPendingLog() {
    while (!pendingLog_.empty()) {
        // A line leaves the queue only once written, so a failure keeps it in front for the next
        // try.
        if (files_->appendLine(LogPath, pendingLog_.front()) != AppendResult::Written) return;
        pendingLog_.pop_front();
        LogWritten = 1;
    }
    // Reached only with an empty queue; unless a failure was reported before, there is no recovery
    // to tell of.
    if (!logFailing_) return;
    logFailing_ = false;
    LogProblem problem;
    problem.kind = LogProblem::Kind::Recovered;
    problem.path = LogPath;
    problem.dropped = droppedLogLines_;
    // Starts from 0 again, so that the first line dropped in a later spell is reported too.
    droppedLogLines_ = 0;
    events_.logProblem(problem);
}

void DChannelEngine::repeatPremiumAlarm() {
    if (PremiumAlarm != 0) events_.premiumAlarm(AlarmChange::Repeated);
}

// Does nothing without an alarm, so repeated calls send a single Cleared event. The stored numbers
// stay until the next alarm replaces them.
void DChannelEngine::clearPremiumAlarm() {
    if (PremiumAlarm == 0) return;
    PremiumAlarm = 0;
    events_.premiumAlarm(AlarmChange::Cleared);
}

// Ends in the own and the dialled number, such as "123>0190456", taken from the copies made when
// the alarm was raised, so the call record is not needed.
std::string DChannelEngine::premiumAlarmText() const {
    std::string text = "0190-";
    text += fetchText(texts::kPremiumAlarm);
    text += ' ';
    text += PremiumMsn;
    text += '>';
    text += PremiumNumber;
    return text;
}

std::uint32_t callDurationSeconds(std::uint32_t connectTick, std::uint32_t now) {
    constexpr std::uint32_t kMsPerSecond = 1000;
    if (connectTick == 0) return 0;
    const std::uint32_t elapsed = now - connectTick;
    if (elapsed > 0 && elapsed < kMsPerSecond) return 1;
    return elapsed / kMsPerSecond;
}

}  // namespace linovex
