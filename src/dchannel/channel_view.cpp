#include "dchannel/channel_view.h"

#include "isdn/code_texts.h"
#include "dchannel/engine.h"

namespace linovex {

namespace {

ChannelState channelState(const CallRecord& call) {
    switch (call.state) {
        case CallState::SetUp: return ChannelState::Ringing;
        case CallState::Outgoing: return ChannelState::Dialling;
        case CallState::Connected: return call.bActive != 0 ? ChannelState::Connected : ChannelState::Waiting;
        case CallState::Free: break;
    }
    return ChannelState::Free;  // also a state byte that names none of the states
}

}  // namespace

ChannelView channelView(const CallRecord* call, const NameLookup& names, const PlaceLookup& places) {
    ChannelView view;
    if (call == nullptr) return view;
    view.state = channelState(*call);
    if (view.state == ChannelState::Free) return view;
    view.incoming = call->incoming != 0;
    view.own = ownNumber(*call);
    view.remote = remoteNumber(*call);
    view.redirecting = numberText(call->redirNumber);
    view.service = CipServiceText(call->service);
    view.connectTick = call->connectTick;
    if (names && !view.remote.empty()) view.name = names(view.remote, view.own);
    if (places && !view.remote.empty() && view.name.empty()) view.place = places(view.remote);
    return view;
}

NameLookup phoneBookNames(const DChannelEngine& engine) {
    return [&engine](std::string_view remote, std::string_view own) {
        return engine.phoneBookName(remote, own).value_or(std::string());
    };
}

}  // namespace linovex
