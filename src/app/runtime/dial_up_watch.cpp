/*
 * Folds the listed connections into one state and one text, and keeps a change flag until it is
 * cleared.
 */
#include "app/runtime/dial_up_watch.h"

#include "lang/builtin_texts.h"

namespace linovex {

void DialUpWatch::CheckDialUp() {
    int state = kDialUpNone;
    if (const auto connections = source_.connections()) {
        for (const DialUpConnection& c : *connections) {
            if (c.state == DialUpConnection::State::Unknown) continue;
            if (c.state == DialUpConnection::State::Activated) {
                gadget_ = fillText(texts::kDialUpOnline, c.name);
                state = kDialUpOnline;
            } else {
                gadget_ = fillText(texts::kDialUpDialling, c.name);
                state = kDialUpDialling;
            }
        }
    }
    // The text may already be new here: another name under an unchanged state is shown, but does
    // not count as a change.
    if (state == dialUpState_) return;
    if (state == kDialUpOnline) onlineSince_ = clock_.secondsSince1970();
    dialUpState_ = state;
    changed_ = true;
    if (state == kDialUpNone) gadget_ = fetchText(texts::kDialUpOffline);
}

}  // namespace linovex
