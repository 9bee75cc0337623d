#pragma once
// DialUpWatch: the state of the machine's dial-up connections, asked for in every check
// pass. It only shows the state (DialUpGadget) and notes each change for the voice server.
#include <cstdint>
#include <string>

#include "app/runtime/ports.h"
#include "util/clock.h"

namespace linovex {

// Values of DialUpState.
inline constexpr int kDialUpNone = 0;
inline constexpr int kDialUpDialling = 1;
inline constexpr int kDialUpOnline = 2;

class DialUpWatch {
public:
    DialUpWatch(DialUpSource& source, Clock& clock) : source_(source), clock_(clock) {}

    // CheckDialUp: lists the connections; each one whose state is known sets DialUpGadget to
    // "online: <name>" (state 2) or "wählt: <name>" (state 1), so the last one decides. A
    // failed listing counts as none. A new state is noted (DialUpChanged), becoming online
    // sets OnlineSince, and ending at no connection shows "RAS offline".
    void CheckDialUp();

    int DialUpState() const { return dialUpState_; }
    // OnlineSince: seconds since 1970 when DialUpState last became 2; 0 before.
    std::int64_t OnlineSince() const { return onlineSince_; }
    // DialUpGadget: the status bar field's text (Windows-1252); empty until a connection is seen.
    const std::string& DialUpGadget() const { return gadget_; }
    // DialUpChanged: DialUpState changed and the voice server is still to be told.
    bool DialUpChanged() const { return changed_; }
    void clearDialUpChanged() { changed_ = false; }

private:
    DialUpSource& source_;
    Clock& clock_;
    int dialUpState_ = kDialUpNone;
    std::int64_t onlineSince_ = 0;
    std::string gadget_;
    bool changed_ = false;
};

}  // namespace linovex
