#pragma once
// ChannelView: what a B-channel row holds of its call, derived once from the call record.
// The channel list, the tray icon, MQTT and the terminal only format it; none of them looks
// at the record's fields or its numbers again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dchannel/call_table.h"

namespace linovex {

class DChannelEngine;

// ChannelState: a row's state. A connected call is Connected while its B-channel is in
// use, Waiting while it is parked or held.
enum class ChannelState { Free, Ringing, Dialling, Connected, Waiting };

// NameLookup: the phone-book name of the remote number called from or by the own number;
// "" when there is none.
using NameLookup = std::function<std::string(std::string_view remote, std::string_view own)>;

// PlaceLookup: the place of a remote number (Windows-1252) when nothing else names it; ""
// when it has none or a contact names it.
using PlaceLookup = std::function<std::string(std::string_view remote)>;

struct ChannelView {
    ChannelState state = ChannelState::Free;
    bool incoming = false;          // the call was offered to all terminals
    std::string own;                // the own number (MSN), "" unknown
    std::string remote;             // the other side's number, "" unknown
    std::string redirecting;        // the redirecting number, "" none
    std::string name;               // the phone book's name of remote, "" none
    std::string place;              // remote's place when name is "" and places were asked
    std::string service;            // the service's text; "" only for a free row
    std::uint32_t connectTick = 0;  // tick of the connection; 0 not connected

    bool operator==(const ChannelView&) const = default;
};

// channelView: the view of a call record. Null or a free record is a free row, all texts
// empty. names is asked once for a call with a remote number; null: no names. places is asked
// once for such a call that names gave no name; null: no places.
ChannelView channelView(const CallRecord* call, const NameLookup& names, const PlaceLookup& places = {});

// phoneBookNames: the engine's phone-book lookup as a NameLookup; it reads the engine's
// phone book at each call (the list changes when the phone book is read again). The engine
// must outlive it.
NameLookup phoneBookNames(const DChannelEngine& engine);

}  // namespace linovex
