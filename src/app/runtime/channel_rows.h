#pragma once
// ChannelRowModel: the call table turned into what the channel list and the tray icon show,
// as plain data: the texts and colour code of every B-channel row, the tray digits of
// controller 1, the tray picture and tooltip. The front end only draws it. Each row's call
// is derived once into a ChannelView; the cells, the colour and the tray digit are
// projections of that view.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/window_state.h"
#include "dchannel/call_table.h"
#include "dchannel/channel_view.h"

namespace linovex {

// Colour codes of a row's text (the list control's colour table).
inline constexpr int kColourNormal = 0;
inline constexpr int kColourRed = 1;        // connected
inline constexpr int kColourDarkGreen = 8;  // ringing or dialling

// What a cell of the channel list holds: the status at most 31 characters, the other text
// columns at most 51; the state texts are kept to 100, the tray tooltip to 63.
inline constexpr std::size_t kStatusCellLength = 31;
inline constexpr std::size_t kTextCellLength = 51;
inline constexpr std::size_t kStateTextLength = 100;
inline constexpr std::size_t kTrayTooltipLength = 63;

// StateTexts: the texts of the channel states.
struct StateTexts {
    std::string free;
    std::string ringing;
    std::string dialling;
    std::string busy;
    std::string waiting;
};

// fetchStateTexts: ZEL 5 "frei" to ZEL 9 "wartet" from the language store, each cut to 100
// characters.
StateTexts fetchStateTexts();

// statusCell: the status column of a row: the state's text; for a connected call "< " or
// "> " (incoming or outgoing) before it, and the running duration " (mm:ss)" from the
// connection's tick to tick (00:00 without one) after it. Cut to 31 characters.
std::string statusCell(const StateTexts& texts, const ChannelView& view, std::uint32_t tick);

// rowColour: the colour code of a row's text: red while connected or waiting, dark green
// while ringing or dialling, normal when free.
int rowColour(ChannelState state);

// trayDigit: the tray's state digit of a row: 0 free, 1 ringing or dialling, 2 connected
// or waiting.
int trayDigit(ChannelState state);

// ListCells: the other text columns of a row with a call, each cut to 51 characters.
struct ListCells {
    std::string msn;      // the own number; an incoming call's redirecting number after '<'
    std::string remote;   // the remote number; an outgoing call's redirecting number after '>'
    std::string name;     // the phone book's name
    std::string service;  // the service's text
};

// listCells: the cells of a view (all empty for a free row).
ListCells listCells(const ChannelView& view);

// RowView: one B-channel row. A text-only view carries only the status text: the colour and
// the other columns stay as they were drawn last.
struct RowView {
    bool textOnly = false;
    bool hasCall = false;  // a call record is shown (else the other columns are empty)
    std::string status;    // column 1
    int colour = kColourNormal;
    std::string msn;       // column 2
    std::string remote;    // column 3
    std::string name;      // column 4 with the phone book
    std::string service;   // column 5 with the phone book, else 4
    bool nameIsPlace = false;  // name holds the remote number's place, as no one names it


    bool operator==(const RowView&) const = default;
};

// RowUpdate: a view and the list row it belongs to (2 x (controller - 1) for B-channel row 1),
// with the channel's view it was made from (without the name when the view is text-only).
struct RowUpdate {
    int row = 0;
    RowView view;
    ChannelView channel;
};

// ControllerRefresh: what RefreshController changed.
struct ControllerRefresh {
    std::vector<RowUpdate> rows;  // both rows of the controller; none outside 1 to 8
    int connectedRows = 0;        // rows showing a connected call (SelectChannelCalls)
    bool trayUpdated = false;     // controller 1, full refresh: tray state recomputed
};

class ChannelRowModel {
public:
    // phoneBookActive: the Name column is shown and names are looked up with lookup
    // (phoneBookNames of the engine). places: the place a Name cell shows when lookup finds no
    // name; null: an unnamed caller's cell stays empty.
    ChannelRowModel(StateTexts texts, bool phoneBookActive, NameLookup lookup, PlaceLookup places = {});

    // RefreshController: both rows of the controller (1 to 8) from the calls SelectChannelCalls
    // picks; unless textOnly, for controller 1 also the tray state (UpdateTrayState). tick is
    // the current tick count, for the running durations.
    ControllerRefresh RefreshController(const CallTable& calls, int controller, bool textOnly, std::uint32_t tick);
    // RefreshRow: the view of the row showing record (kNoCall, an index outside the table or
    // a free record: no call).
    RowView RefreshRow(const CallTable& calls, int record, bool textOnly, std::uint32_t tick) const;
    // channelOf: the channel view of the row showing record, with its name unless textOnly.
    ChannelView channelOf(const CallTable& calls, int record, bool textOnly) const;
    // rowOf: the row view of a channel view.
    RowView rowOf(const ChannelView& channel, bool textOnly, std::uint32_t tick) const;
    // UpdateTrayState: the tray digits of the two rows' records; only controller index 0 has
    // a tray picture, others are passed over. Sets ChannelsChanged.
    void UpdateTrayState(const CallTable& calls, int controllerIndex, int row1, int row2);

    int TrayDigit1() const { return tray_.rows[0].digit; }
    int TrayDigit2() const { return tray_.rows[1].digit; }
    // trayState: the digits with their calls' directions, for the popup decision.
    const TrayState& trayState() const { return tray_; }
    // TrayPicture: the name of the tray picture, "ICON" and the two digits ("ICON00" to "ICON22").
    std::string TrayPicture() const;

    // ChannelsChanged: set whenever the tray state was recomputed, until cleared by the
    // voice-server notice.
    bool ChannelsChanged() const { return channelsChanged_; }
    void clearChannelsChanged() { channelsChanged_ = false; }

    bool phoneBookActive() const { return phoneBookActive_; }
    // columnTexts: the texts a view sets, from column 1 on in the list's order: the status
    // alone for a text-only view; else status, MSN, remote, (Name with the phone book,)
    // service, empty but the status when no call is shown.
    std::vector<std::string> columnTexts(const RowView& view) const;

private:
    void updateTray(int controllerIndex, const ChannelView& row1, const ChannelView& row2);

    StateTexts texts_;
    bool phoneBookActive_;
    NameLookup lookup_;
    PlaceLookup places_;
    TrayState tray_{};
    bool channelsChanged_ = false;
};

// TrayTooltip: the tray icon's tooltip: statusText, or windowTitle when it is empty, cut to
// 63 characters.
std::string TrayTooltip(std::string_view statusText, std::string_view windowTitle);

}  // namespace linovex
