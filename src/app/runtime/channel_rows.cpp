/*
 * Turns call records into the texts, colours and tray digits that a front end draws. A refresh
 * lets the call table pick two records for a controller, makes one ChannelView of each and
 * projects that into a RowView through the state table and the cell rules. A full refresh of
 * controller 1 also stores the tray digits and raises the changed flag. Between calls the model
 * changes nothing but those two; the row functions are const.
 */
#include "app/runtime/channel_rows.h"

#include <algorithm>
#include <array>
#include <utility>

#include "isdn/code_texts.h"
#include "lang/builtin_texts.h"

namespace linovex {

namespace {

// The limit counts bytes, and a text of exactly that length stays whole.
std::string cut(std::string text, std::size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

std::string fetched(const BuiltInText& text) { return cut(fetchText(text), kStateTextLength); }

// joined: number, or number, mark and the redirecting number when there is one.
std::string joined(const std::string& number, char mark, const std::string& redir) {
    return redir.empty() ? number : number + mark + redir;
}

// Pads but never shortens: 7 gives "07" and 125 stays "125".
std::string twoDigits(std::uint32_t value) {
    std::string s = std::to_string(value);
    return s.size() < 2 ? "0" + s : s;
}

// The bounds are checked before the table is read; null stands for a row without a call.
const CallRecord* recordAt(const CallTable& calls, int index) {
    if (index < 0 || index >= kCallRecords) return nullptr;
    return &calls.record(index);
}

// How the list and the tray show a state; looked up by state.
struct StateLook {
    ChannelState state;
    // A member pointer lets the table be constexpr although the texts are fetched at run time.
    std::string StateTexts::*text;
    bool direction;  // "< " or "> " before the text
    bool duration;   // " (mm:ss)" after it
    int colour;
    int trayDigit;
};

// Waiting shares colour, digit and direction mark with Connected but shows no duration.
constexpr std::array<StateLook, 5> kStateLooks = {{
    {ChannelState::Free, &StateTexts::free, false, false, kColourNormal, kDigitFree},
    {ChannelState::Ringing, &StateTexts::ringing, false, false, kColourDarkGreen, kDigitRinging},
    {ChannelState::Dialling, &StateTexts::dialling, false, false, kColourDarkGreen, kDigitRinging},
    {ChannelState::Connected, &StateTexts::busy, true, true, kColourRed, kDigitConnected},
    {ChannelState::Waiting, &StateTexts::waiting, true, false, kColourRed, kDigitConnected},
}};

// A state missing from the table gets the first entry's look, so Free has to stay first.
const StateLook& lookOf(ChannelState state) {
    const auto row =
        std::find_if(kStateLooks.begin(), kStateLooks.end(), [state](const StateLook& r) { return r.state == state; });
    return row != kStateLooks.end() ? *row : kStateLooks.front();
}

}  // namespace

// The texts are filled in by position, so their order must match the fields of StateTexts.
StateTexts fetchStateTexts() {
    return {fetched(texts::kStateFree), fetched(texts::kStateRinging), fetched(texts::kStateDialling),
            fetched(texts::kStateBusy), fetched(texts::kStateWaiting)};
}

std::string statusCell(const StateTexts& texts, const ChannelView& view, std::uint32_t tick) {
    const StateLook& look = lookOf(view.state);
    std::string text = look.direction ? (view.incoming ? "< " : "> ") : "";
    text += texts.*look.text;
    // With connectTick 4294967000 and tick 704 the difference wraps to 1000, which is one second.
    if (look.duration) {
        // Unsigned 32-bit arithmetic keeps a duration right across the wrap of the tick count.
        const std::uint32_t seconds = view.connectTick != 0 ? (tick - view.connectTick) / 1000u : 0u;
        // Minutes are not folded into hours: 3725 seconds show as "(62:05)".
        text += " (" + twoDigits(seconds / 60u) + ":" + twoDigits(seconds % 60u) + ")";
    }
    // The cut comes last, so an overlong text loses its tail first: with a two-character mark and
    // " (00:00)", a state text over 21 characters already costs part of the duration.
    return cut(std::move(text), kStatusCellLength);
}

int rowColour(ChannelState state) { return lookOf(state).colour; }

int trayDigit(ChannelState state) { return lookOf(state).trayDigit; }

ListCells listCells(const ChannelView& view) {
    ListCells cells;
    // A free row leaves here before any number is read, so whatever else the view carries is not
    // shown.
    if (view.state == ChannelState::Free) return cells;
    // An incoming call for 20 redirected by 30 gives msn "20<30"; an outgoing one puts its
    // redirecting number behind the remote number instead.
    if (view.incoming) {
        cells.msn = joined(view.own, '<', view.redirecting);
        cells.remote = view.remote;
    } else {
        cells.msn = view.own;
        cells.remote = joined(view.remote, '>', view.redirecting);
    }
    // Cutting after the join holds the pair to the limit together; the redirecting number is the
    // part that gets lost.
    cells.msn = cut(std::move(cells.msn), kTextCellLength);
    cells.remote = cut(std::move(cells.remote), kTextCellLength);
    cells.name = cut(view.name, kTextCellLength);
    cells.service = cut(view.service, kTextCellLength);
    return cells;
}

std::string TrayTooltip(std::string_view statusText, std::string_view windowTitle) {
    return cut(std::string(statusText.empty() ? windowTitle : statusText), kTrayTooltipLength);
}

ChannelRowModel::ChannelRowModel(StateTexts texts, bool phoneBookActive, NameLookup lookup, PlaceLookup places)
    : texts_(std::move(texts)),
      phoneBookActive_(phoneBookActive),
      lookup_(std::move(lookup)),
      places_(std::move(places)) {}

ChannelView ChannelRowModel::channelOf(const CallTable& calls, int record, bool textOnly) const {
    // A text-only refresh shows the status alone: no name is looked up for it.
    const bool names = !textOnly && phoneBookActive_;
    // An empty function means no lookup. Places follow the same switch as names, so without the
    // phone book neither is looked up.
    return channelView(recordAt(calls, record), names ? lookup_ : NameLookup(), names ? places_ : PlaceLookup());
}

RowView ChannelRowModel::rowOf(const ChannelView& channel, bool textOnly, std::uint32_t tick) const {
    RowView view;
    view.textOnly = textOnly;
    view.status = statusCell(texts_, channel, tick);
    // Colour, hasCall and the other cells keep their defaults here and say nothing about the
    // channel; readers must test textOnly first.
    if (textOnly) return view;
    view.colour = rowColour(channel.state);
    view.hasCall = channel.state != ChannelState::Free;
    ListCells cells = listCells(channel);
    view.msn = std::move(cells.msn);
    view.remote = std::move(cells.remote);
    view.name = std::move(cells.name);
    // The place only fills a gap: a name that was found wins, and nameIsPlace tells the two apart.
    if (view.name.empty() && !channel.place.empty()) {
        view.name = cut(channel.place, kTextCellLength);
        view.nameIsPlace = true;
    }
    view.service = std::move(cells.service);
    return view;
}

RowView ChannelRowModel::RefreshRow(const CallTable& calls, int record, bool textOnly, std::uint32_t tick) const {
    return rowOf(channelOf(calls, record, textOnly), textOnly, tick);
}

// The views are made text-only because digits and directions need no name lookup.
void ChannelRowModel::UpdateTrayState(const CallTable& calls, int controllerIndex, int row1, int row2) {
    updateTray(controllerIndex, channelOf(calls, row1, true), channelOf(calls, row2, true));
}

void ChannelRowModel::updateTray(int controllerIndex, const ChannelView& row1, const ChannelView& row2) {
    // The index counts from 0, unlike the controller number in RefreshController, which counts
    // from 1.
    if (controllerIndex != 0) return;
    tray_.rows[0] = {trayDigit(row1.state), row1.incoming};
    tray_.rows[1] = {trayDigit(row2.state), row2.incoming};
    // Raised even when the digits come out the same as before.
    channelsChanged_ = true;
}

ControllerRefresh ChannelRowModel::RefreshController(const CallTable& calls, int controller, bool textOnly,
                                                     std::uint32_t tick) {
    ControllerRefresh refresh;
    // A controller out of range returns no rows, and the call table is not asked.
    if (controller < 1 || controller > kControllers) return refresh;
    int row1 = kNoCall;
    int row2 = kNoCall;
    refresh.connectedRows = calls.SelectChannelCalls(static_cast<std::uint32_t>(controller), row1, row2);
    // Each controller owns two neighbouring rows: controller 3 has rows 4 and 5.
    const int firstRow = 2 * (controller - 1);
    ChannelView channel1 = channelOf(calls, row1, textOnly);
    ChannelView channel2 = channelOf(calls, row2, textOnly);
    if (!textOnly) {
        // Uses the views at hand instead of UpdateTrayState, which would derive both channels
        // again.
        updateTray(controller - 1, channel1, channel2);
        refresh.trayUpdated = controller == 1;
    }
    // Both row views must be made before the channel views are moved into the updates below.
    RowView view1 = rowOf(channel1, textOnly, tick);
    RowView view2 = rowOf(channel2, textOnly, tick);
    refresh.rows.push_back({firstRow, std::move(view1), std::move(channel1)});
    refresh.rows.push_back({firstRow + 1, std::move(view2), std::move(channel2)});
    return refresh;
}

std::vector<std::string> ChannelRowModel::columnTexts(const RowView& view) const {
    if (view.textOnly) return {view.status};
    std::vector<std::string> texts{view.status, view.msn, view.remote};
    // Without the phone book the name is left out, not sent empty, because the service then takes
    // its column.
    if (phoneBookActive_) texts.push_back(view.name);
    texts.push_back(view.service);
    return texts;
}

// Row 1 comes first: row 1 ringing and row 2 connected give "ICON12".
std::string ChannelRowModel::TrayPicture() const {
    return "ICON" + std::to_string(TrayDigit1()) + std::to_string(TrayDigit2());
}

}  // namespace linovex
