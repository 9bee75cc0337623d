#pragma once
// Call records for the run-time tests, written field by field as the call table holds them.
#include <cstdint>
#include <string>

#include "dchannel/call_table.h"
#include "util/text.h"

namespace linovex::testing {

struct Call {
    CallState state = CallState::Free;
    std::uint8_t bActive = 0;
    bool incoming = false;
    std::string called;
    std::string calling;
    std::string redir;
    std::uint32_t channel = kNoChannel;
    std::uint8_t service = 0;
    std::uint32_t connectTick = 0;
};

// putCall: writes the call into the table's record index.
inline void putCall(CallTable& table, int index, const Call& c) {
    CallRecord& r = table.record(index);
    r.state = c.state;
    r.bActive = c.bActive;
    r.incoming = c.incoming ? 1 : 0;
    copyBounded(r.calledNumber, sizeof r.calledNumber, c.called);
    copyBounded(r.callingNumber, sizeof r.callingNumber, c.calling);
    copyBounded(r.redirNumber, sizeof r.redirNumber, c.redir);
    r.bChannel = c.channel;
    r.service = c.service;
    r.connectTick = c.connectTick;
}

// Short forms of the calls the tests use most.
inline Call ringingIn(std::uint32_t channel) {
    return {CallState::SetUp, 0, true, "5551", "0301234567", "", channel, 16, 0};
}
inline Call dialling(std::uint32_t channel) { return {CallState::Outgoing, 0, false, "0891234", "5552", "", channel, 1, 0}; }
inline Call busy(bool incoming, std::uint32_t channel, std::uint32_t connectTick) {
    return {CallState::Connected, 1, incoming, "5551", "0301234567", "", channel, 16, connectTick};
}
inline Call waiting(bool incoming, std::uint32_t channel) {
    return {CallState::Connected, 0, incoming, "5551", "0301234567", "", channel, 16, 1};
}

}  // namespace linovex::testing
