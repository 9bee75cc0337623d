#pragma once
// ChannelRowModel: the call table turned into what the channel list and the tray icon show,
// as plain data: the texts and colour code of every B-channel row, the tray digits of
// controller 1, the tray picture and tooltip. The front end only draws it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/window_state.h"
#include "dchannel/call_table.h"

struct NRLIST;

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

// NameLookup: the phone-book name of the remote number called from or by the own number
// msn; "" when the phone book has none.
using NameLookup = std::function<std::string(const std::string& remote, const std::string& msn)>;

// PhoneBookNameLookup: NRLISTSearch (channel 0, slot 1, no action) with folder as settings
// and phone-book folder, over the list phoneBook points to at the time of each lookup (it
// changes when the phone book is read again). folder and phoneBook must outlive the lookup.
NameLookup PhoneBookNameLookup(const std::string& folder, NRLIST* const& phoneBook);
NameLookup PhoneBookNameLookup(std::string&& folder, NRLIST* const& phoneBook) = delete;  // would dangle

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

    bool operator==(const RowView&) const = default;
};

// RowUpdate: a view and the list row it belongs to (2 x (controller - 1) for B-channel row 1).
struct RowUpdate {
    int row = 0;
    RowView view;
};

// ControllerRefresh: what RefreshController changed.
struct ControllerRefresh {
    std::vector<RowUpdate> rows;  // both rows of the controller; none outside 1 to 8
    int connectedRows = 0;        // rows showing a connected call (SelectChannelCalls)
    bool trayUpdated = false;     // controller 1, full refresh: tray state recomputed
};

class ChannelRowModel {
public:
    // phoneBookActive: the Name column is shown and names are looked up with lookup.
    ChannelRowModel(StateTexts texts, bool phoneBookActive, NameLookup lookup);

    // RefreshController: both rows of the controller (1 to 8) from the calls SelectChannelCalls
    // picks; unless textOnly, for controller 1 also the tray state (UpdateTrayState). tick is
    // the current tick count, for the running durations.
    ControllerRefresh RefreshController(const CallTable& calls, int controller, bool textOnly, std::uint32_t tick);
    // RefreshRow: the view of the row showing record (kNoCall or an index outside the table: no call).
    RowView RefreshRow(const CallTable& calls, int record, bool textOnly, std::uint32_t tick) const;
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
    std::string statusText(const CallRecord* call, std::uint32_t tick) const;

    StateTexts texts_;
    bool phoneBookActive_;
    NameLookup lookup_;
    TrayState tray_{};
    bool channelsChanged_ = false;
};

// TrayTooltip: the tray icon's tooltip: statusText, or windowTitle when it is empty, cut to
// 63 characters.
std::string TrayTooltip(std::string_view statusText, std::string_view windowTitle);

// trayDigit: the state digit of a call record (null: no call): 0 free, 1 set up or outgoing
// in progress, 2 connected.
int trayDigit(const CallRecord* call);

}  // namespace linovex
