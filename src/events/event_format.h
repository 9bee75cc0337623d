#pragma once
// The two wire forms of a call event, each one line with its line end.
#include <string>

#include "events/call_event_model.h"

namespace linovex {

enum class EventFormat { Line, Json };

// formatRouterLine: the call-monitor line protocol of routers (empty for ALARM, which the
// protocol does not know), e.g.
// "05.03.04 14:05:00;RING;0;0301234567;4711;ISDN1;\r\n". <line> is "ISDN" and the controller,
// <extension> the B-channel (0 when not known). Texts are UTF-8 with ';', CR, LF and other
// control characters replaced by blanks so that a number from the line cannot split a line.
std::string formatRouterLine(const CallEvent& event);

// formatJsonLine: one JSON object and "\n"; "time" is ISO 8601 with the zone offset; the
// optional fields (name, remoteE164, place, numberType, service, cause, bChannel) are left
// out when unknown.
std::string formatJsonLine(const CallEvent& event);

// isoTime: ISO 8601 local time with the zone offset, e.g. "2004-03-05T14:05:00+01:00".
std::string isoTime(const LocalTime& time, int utcOffsetMinutes);

std::string formatEvent(EventFormat format, const CallEvent& event);

// jsonString: text as a quoted JSON string (already UTF-8).
std::string jsonString(const std::string& utf8);

}  // namespace linovex
