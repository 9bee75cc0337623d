/*
 * Reduces the listed connections to one state and text, and records a change only when the state
 * differs from the last pass.
 */
#include "app/runtime/dial_up_watch.h"

namespace linovex {

void DialUpWatch::CheckDialUp() {
    int state = kDialUpNone;
    if (const auto connections = source_.connections()) {
        for (const DialUpConnection& c : *connections) {
            if (c.state == DialUpConnection::State::Unknown) continue;
            if (c.state == DialUpConnection::State::Activated) {
                gadget_ = "online: " + c.name;
                state = kDialUpOnline;
            } else {
                gadget_ = "w\xE4hlt: " + c.name;
                state = kDialUpDialling;
            }
        }
    }
    // A different connection in the same state has already renewed the text above, but leaves
    // OnlineSince and the change flag alone.
    if (state == dialUpState_) return;
    if (state == kDialUpOnline) onlineSince_ = clock_.secondsSince1970();
    dialUpState_ = state;
    changed_ = true;
    if (state == kDialUpNone) gadget_ = "RAS offline";
}

}  // namespace linovex
