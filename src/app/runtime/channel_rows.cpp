#include "app/runtime/channel_rows.h"

#include <cstring>
#include <utility>

#include "isdn/code_texts.h"
#include "lang/builtin_texts.h"
#include "phonebook/phone_book.h"

namespace linovex {

namespace {

// The name buffer NRLISTSearch writes into is larger than any name it holds.
constexpr std::size_t kNameBufferSize = 260;

std::string cut(std::string text, std::size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

std::string fetched(const BuiltInText& text) { return cut(fetchText(text), kStateTextLength); }

// A number field read within its bounds: a record filled by hand may lack the terminator.
template <std::size_t N>
std::string numberText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// joined: number, or number, mark and the redirecting number when there is one.
std::string joined(const std::string& number, char mark, const std::string& redir) {
    return redir.empty() ? number : number + mark + redir;
}

std::string beforeFirst(const std::string& text, char mark) { return text.substr(0, text.find(mark)); }

std::string twoDigits(std::uint32_t value) {
    std::string s = std::to_string(value);
    return s.size() < 2 ? "0" + s : s;
}

const CallRecord* recordAt(const CallTable& calls, int index) {
    if (index < 0 || index >= kCallRecords) return nullptr;
    return &calls.record(index);
}

// The colour follows the same classes as the tray digit: free, ringing or dialling, connected.
int colourOf(const CallRecord* call) {
    constexpr int kColourOfDigit[] = {kColourNormal, kColourDarkGreen, kColourRed};
    return kColourOfDigit[trayDigit(call)];
}

}  // namespace

StateTexts fetchStateTexts() {
    return {fetched(texts::kStateFree), fetched(texts::kStateRinging), fetched(texts::kStateDialling),
            fetched(texts::kStateBusy), fetched(texts::kStateWaiting)};
}

NameLookup PhoneBookNameLookup(const std::string& folder, NRLIST* const& phoneBook) {
    return [&folder, &phoneBook](const std::string& remote, const std::string& msn) {
        char name[kNameBufferSize] = {};
        if (NRLISTSearch(0, folder.c_str(), folder.c_str(), phoneBook, remote.c_str(), name, msn.c_str(), nullptr,
                         false, 1) == 0) {
            return std::string();
        }
        return std::string(name, strnlen(name, sizeof name));
    };
}

int trayDigit(const CallRecord* call) {
    if (call == nullptr) return kDigitFree;
    switch (call->state) {
        case kStateSetUp:
        case kStateOutgoing: return kDigitRinging;
        case kStateConnected: return kDigitConnected;
        default: return kDigitFree;
    }
}

std::string TrayTooltip(std::string_view statusText, std::string_view windowTitle) {
    return cut(std::string(statusText.empty() ? windowTitle : statusText), kTrayTooltipLength);
}

ChannelRowModel::ChannelRowModel(StateTexts texts, bool phoneBookActive, NameLookup lookup)
    : texts_(std::move(texts)), phoneBookActive_(phoneBookActive), lookup_(std::move(lookup)) {}

std::string ChannelRowModel::statusText(const CallRecord* call, std::uint32_t tick) const {
    if (call == nullptr) return texts_.free;
    switch (call->state) {
        case kStateSetUp: return texts_.ringing;
        case kStateOutgoing: return texts_.dialling;
        case kStateConnected: break;
        default: return texts_.free;
    }
    std::string text = call->incoming != 0 ? "< " : "> ";
    if (call->bActive == 0) return text + texts_.waiting;
    // Unsigned 32-bit arithmetic keeps a duration right across the wrap of the tick count.
    const std::uint32_t seconds = call->connectTick != 0 ? (tick - call->connectTick) / 1000u : 0u;
    return text + texts_.busy + " (" + twoDigits(seconds / 60u) + ":" + twoDigits(seconds % 60u) + ")";
}

RowView ChannelRowModel::RefreshRow(const CallTable& calls, int record, bool textOnly, std::uint32_t tick) const {
    const CallRecord* call = recordAt(calls, record);
    RowView view;
    view.textOnly = textOnly;
    view.status = cut(statusText(call, tick), kStatusCellLength);
    if (textOnly) return view;
    view.colour = colourOf(call);
    if (call == nullptr) return view;
    view.hasCall = true;
    const std::string called = numberText(call->calledNumber);
    const std::string calling = numberText(call->callingNumber);
    const std::string redir = numberText(call->redirNumber);
    if (call->incoming != 0) {
        view.msn = joined(called, '<', redir);
        view.remote = calling;
    } else {
        view.msn = calling;
        view.remote = joined(called, '>', redir);
    }
    view.msn = cut(view.msn, kTextCellLength);
    view.remote = cut(view.remote, kTextCellLength);
    view.service = cut(CipServiceText(call->service), kTextCellLength);
    if (phoneBookActive_ && lookup_) {
        view.name = cut(lookup_(beforeFirst(view.remote, '>'), beforeFirst(view.msn, '<')), kTextCellLength);
    }
    return view;
}

void ChannelRowModel::UpdateTrayState(const CallTable& calls, int controllerIndex, int row1, int row2) {
    if (controllerIndex != 0) return;
    const int records[2] = {row1, row2};
    for (std::size_t i = 0; i < tray_.rows.size(); ++i) {
        const CallRecord* call = recordAt(calls, records[i]);
        tray_.rows[i] = {trayDigit(call), call != nullptr && call->incoming != 0};
    }
    channelsChanged_ = true;
}

ControllerRefresh ChannelRowModel::RefreshController(const CallTable& calls, int controller, bool textOnly,
                                                     std::uint32_t tick) {
    ControllerRefresh refresh;
    if (controller < 1 || controller > kControllers) return refresh;
    int row1 = kNoCall;
    int row2 = kNoCall;
    refresh.connectedRows = calls.SelectChannelCalls(static_cast<std::uint32_t>(controller), row1, row2);
    const int firstRow = 2 * (controller - 1);
    refresh.rows.push_back({firstRow, RefreshRow(calls, row1, textOnly, tick)});
    refresh.rows.push_back({firstRow + 1, RefreshRow(calls, row2, textOnly, tick)});
    if (!textOnly) {
        UpdateTrayState(calls, controller - 1, row1, row2);
        refresh.trayUpdated = controller == 1;
    }
    return refresh;
}

std::vector<std::string> ChannelRowModel::columnTexts(const RowView& view) const {
    if (view.textOnly) return {view.status};
    std::vector<std::string> texts{view.status, view.msn, view.remote};
    if (phoneBookActive_) texts.push_back(view.name);
    texts.push_back(view.service);
    return texts;
}

std::string ChannelRowModel::TrayPicture() const {
    return "ICON" + std::to_string(TrayDigit1()) + std::to_string(TrayDigit2());
}

}  // namespace linovex
