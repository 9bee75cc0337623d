#include "app/desktop/capi_desktop_runtime.h"

#include <QPointer>
#include <cstdio>

#include "app/monitor_setup.h"
#include "capi/capi_texts.h"
#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/trace_writer.h"
#include "lang/builtin_texts.h"
#include "phonebook/phone_book.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/process_values.h"

namespace linovex::desktop {

namespace {

constexpr std::size_t kStatusColumnLimit = 31;
constexpr std::size_t kTextColumnLimit = 51;
constexpr int kColourFree = 0;
constexpr int kColourRinging = 8;
constexpr int kColourBusy = 1;
constexpr std::size_t kFree = 0, kRinging = 1, kDialling = 2, kBusy = 3, kWaiting = 4;

std::string cut(std::string text, std::size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::string joined(const char* number, char mark, const char* redirected) {
    std::string text = number;
    if (redirected[0] != '\0') {
        text += mark;
        text += redirected;
    }
    return text;
}

}  // namespace

ChannelRow buildChannelRow(int recordIndex, const std::array<std::string, 5>& stateTexts, std::uint32_t now) {
    ChannelRow row;
    if (recordIndex == kNoCall) {
        row.status = cut(stateTexts[kFree], kStatusColumnLimit);
        return row;
    }
    const CallRecord& call = callTable().record(recordIndex);
    row.hasCall = true;
    row.incoming = call.incoming != 0;
    const char direction = row.incoming ? '<' : '>';
    switch (call.state) {
        case kStateSetUp:
        case kStateOutgoing:
            row.status = stateTexts[call.state == kStateSetUp ? kRinging : kDialling];
            row.colourCode = kColourRinging;
            row.trayDigit = 1;
            break;
        case kStateConnected: {
            row.colourCode = kColourBusy;
            row.trayDigit = 2;
            char text[160];
            if (call.bActive != 0) {
                const std::uint32_t seconds = call.connectTick != 0 ? (now - call.connectTick) / 1000u : 0u;
                std::snprintf(text, sizeof text, "%c %s (%02u:%02u)", direction, stateTexts[kBusy].c_str(),
                              seconds / 60u, seconds % 60u);
            } else {
                std::snprintf(text, sizeof text, "%c %s", direction, stateTexts[kWaiting].c_str());
            }
            row.status = text;
            break;
        }
        default: row.status = stateTexts[kFree]; break;
    }
    row.status = cut(row.status, kStatusColumnLimit);
    std::string msn = row.incoming ? joined(call.calledNumber, '<', call.redirNumber) : call.callingNumber;
    std::string remote = row.incoming ? call.callingNumber : joined(call.calledNumber, '>', call.redirNumber);
    row.msn = cut(msn, kTextColumnLimit);
    row.remote = cut(remote, kTextColumnLimit);
    row.service = cut(CipServiceText(call.service), kTextColumnLimit);
    if (PhoneBookActive != 0) {
        const std::string ownNumber = msn.substr(0, msn.find('<'));
        const std::string remoteNumber = remote.substr(0, remote.find('>'));
        char name[NRLIST_NAME_SIZE] = {};
        if (NRLISTSearch(0, PhoneBookFolder.c_str(), PhoneBookFolder.c_str(), PhoneBook, remoteNumber.c_str(), name,
                         ownNumber.c_str(), nullptr, false, 1) != 0) {
            row.name = cut(name, kTextColumnLimit);
        }
    }
    return row;
}

CapiDesktopRuntime::CapiDesktopRuntime(capi::CapiDriverSource& driver, SoundPlayer& sounds, QObject* parent)
    : QObject(parent), driver_(driver), sounds_(sounds), bridge_(*this), checks_(*this) {
    QPointer<CapiDesktopRuntime> self(this);
    // The waiting thread asks for its hand-over through the event loop (queued, thread-safe).
    registration_ = std::make_unique<capi::CapiRegistration>(driver_, bridge_, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->registration_->serveHandOver();
            },
            Qt::QueuedConnection);
    });
    stateTexts_ = {fetchText(texts::kStateFree), fetchText(texts::kStateRinging), fetchText(texts::kStateDialling),
                   fetchText(texts::kStateBusy), fetchText(texts::kStateWaiting)};
    setMonitorServices(this);
}

CapiDesktopRuntime::~CapiDesktopRuntime() {
    registration_.reset();  // stops a running registration
    setMonitorServices(nullptr);
}

bool CapiDesktopRuntime::switchOnPhoneBook() { return linovex::switchOnPhoneBook(); }

MonitorOptions CapiDesktopRuntime::readOptions() {
    readOptionsFromProfile();
    return options();
}

void CapiDesktopRuntime::setOptions(const MonitorOptions& options) {
    SoundOption = options.sound ? 1 : 0;
    LogOption = options.log ? 1 : 0;
    TraceOption = options.trace ? 1 : 0;
    ClockOption = options.clock ? 1 : 0;
    PopupInOption = options.popupIn ? 1 : 0;
    PopupOutOption = options.popupOut ? 1 : 0;
}

MonitorOptions CapiDesktopRuntime::options() const {
    return {SoundOption != 0, LogOption != 0, TraceOption != 0, ClockOption != 0, PopupInOption != 0,
            PopupOutOption != 0};
}

bool CapiDesktopRuntime::startCapi() {
    LastRRTime = currentClock().secondsSince1970();
    return registration_->CapiStart();
}

void CapiDesktopRuntime::stopCapi() { registration_->CapiStop(); }

bool CapiDesktopRuntime::reset() {
    checks_.clearAllCalls();
    const bool started = restartCapi();
    PremiumAlarm = 0;
    return started;
}

bool CapiDesktopRuntime::tick() { return checks_.tick(); }

int CapiDesktopRuntime::controllerCount() const { return registration_->ControllerCount(); }

std::string CapiDesktopRuntime::capiStatusText() const { return registration_->CapiStatusText(); }

std::string CapiDesktopRuntime::capiStatusText() {
    return static_cast<const CapiDesktopRuntime*>(this)->capiStatusText();
}

std::array<ChannelRow, 2> CapiDesktopRuntime::rows(int controller) {
    int row1 = kNoCall;
    int row2 = kNoCall;
    callTable().SelectChannelCalls(static_cast<std::uint32_t>(controller), row1, row2);
    const std::uint32_t now = currentClock().tickCount();
    return {buildChannelRow(row1, stateTexts_, now), buildChannelRow(row2, stateTexts_, now)};
}

std::string CapiDesktopRuntime::logPath() const { return LogPath; }
std::string CapiDesktopRuntime::tracePath() const { return TracePath; }
bool CapiDesktopRuntime::logWritten() const { return LogWritten != 0; }
bool CapiDesktopRuntime::traceWritten() const { return TraceWritten != 0; }

void CapiDesktopRuntime::takeFileStates() {
    LogWritten = FILE_Exist(LogPath.c_str(), nullptr) ? 1 : 0;
    TraceWritten = FILE_Exist(TracePath.c_str(), nullptr) ? 1 : 0;
}

void CapiDesktopRuntime::setLogWritten(bool written) { LogWritten = written ? 1 : 0; }
void CapiDesktopRuntime::setTraceWritten(bool written) { TraceWritten = written ? 1 : 0; }

void CapiDesktopRuntime::deleteLog() {
    removeFile(LogPath);
    LogWritten = 0;
}

void CapiDesktopRuntime::deleteTrace() {
    TraceWritten = 0;
    TraceStartTick = 0;
    removeFile(TracePath);
}

void CapiDesktopRuntime::refreshController(int controller, bool textOnly) {
    if (listener_ != nullptr) listener_->controllerChanged(controller, textOnly);
}

void CapiDesktopRuntime::presentPremiumAlarm() {
    if (listener_ != nullptr) listener_->premiumAlarm(premiumAlarmText());
}

void CapiDesktopRuntime::showStatus(const std::string& text) {
    if (listener_ != nullptr) listener_->statusLine(text);
}

void CapiDesktopRuntime::showError(const std::string& text, const std::string& caption) {
    if (listener_ != nullptr) listener_->errorBox(text, caption);
}

void CapiDesktopRuntime::openHelp() {
    if (listener_ != nullptr) listener_->openHelp();
}

void CapiDesktopRuntime::firstTick() {
    if (listener_ != nullptr) listener_->firstTick();
}

void CapiDesktopRuntime::syncWindowState() {
    if (listener_ != nullptr) listener_->syncWindowState();
}

void CapiDesktopRuntime::resetTrayTooltip() {
    if (listener_ != nullptr) listener_->resetTrayTooltip();
}

bool CapiDesktopRuntime::restartCapi() {
    registration_->CapiStop();
    return registration_->CapiStart();
}

void CapiDesktopRuntime::playSound(const char* fileName) { sounds_.play(fileName); }

void CapiDesktopRuntime::setStatusLine(std::string_view text) { showStatus(std::string(text)); }

bool CapiDesktopRuntime::setPcClock(const LocalTime& time) {
    SystemClock clock;
    return clock.setLocalTime(time);  // refused without the privilege, silently
}

}  // namespace linovex::desktop
