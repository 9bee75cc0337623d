#include "dchannel/engine_events.h"

#include <algorithm>

namespace linovex {

void EventFanOut::subscribe(EngineListener& listener) {
    // Entries emptied during a dispatch go once none runs.
    if (dispatching_ == 0) listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
        listeners_.push_back(&listener);
    }
    recountInterests();
}

void EventFanOut::unsubscribe(EngineListener& listener) {
    if (dispatching_ != 0) {
        std::replace(listeners_.begin(), listeners_.end(), &listener, static_cast<EngineListener*>(nullptr));
    } else {
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                        [&listener](const EngineListener* l) { return l == nullptr || l == &listener; }),
                         listeners_.end());
    }
    recountInterests();
}

void EventFanOut::recountInterests() {
    interests_ = 0;
    for (const EngineListener* listener : listeners_) {
        if (listener != nullptr) interests_ |= listener->interests();
    }
}

void EventFanOut::frameSeen(const FrameEvent& frame) const {
    each(kFrameEvents, [&](EngineListener& l) { l.frameSeen(frame); });
}
void EventFanOut::rowsChanged(std::uint32_t controller) const {
    each(kOtherEvents, [&](EngineListener& l) { l.rowsChanged(controller); });
}
void EventFanOut::statusWritten(std::string_view text) const {
    each(kOtherEvents, [&](EngineListener& l) { l.statusWritten(text); });
}
void EventFanOut::soundRequested(const char* fileName) const {
    each(kOtherEvents, [&](EngineListener& l) { l.soundRequested(fileName); });
}
void EventFanOut::premiumAlarm(AlarmChange change) const {
    each(kOtherEvents, [&](EngineListener& l) { l.premiumAlarm(change); });
}
void EventFanOut::callLogged(const LoggedCall& call) const {
    each(kOtherEvents, [&](EngineListener& l) { l.callLogged(call); });
}
void EventFanOut::callChanged(const CallChange& change) const {
    each(kCallChangeEvents, [&](EngineListener& l) { l.callChanged(change); });
}

void EventFanOut::logProblem(const LogProblem& problem) const {
    each(kOtherEvents, [&](EngineListener& l) { l.logProblem(problem); });
}

}  // namespace linovex
