#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linovex {

// Call texts and the premium-rate alarm (user-interface thread only).
inline constexpr std::size_t kStatusTextLength = 300;
inline constexpr std::size_t kPremiumTextLength = 50;
inline std::string StatusText;       // the latest call summary, at most 300 characters
inline std::uint8_t PremiumAlarm = 0;  // set when an outgoing call dialled 0190 / 0900; cleared by reset only
inline std::string PremiumNumber;    // the dialled premium-rate number as received (50 characters at most)
inline std::string PremiumMsn;       // the own number that dialled it
inline std::uint8_t LogWritten = 0;  // set whenever a log line was written

// showStatusLine: writes text to the status line when it exists and no premium-rate alarm
// holds it.
void showStatusLine(std::string_view text);

// BuildCallText: StatusText of the record: "own<remote" for incoming, "own>remote" for
// outgoing calls ("?" for an empty number), with " (name)" when the phone book knows the
// remote number. With premiumCheck, an outgoing call to 0190 / 0900 (after a PBX's 0 and
// a call-by-call prefix are taken off) raises PremiumAlarm.
void BuildCallText(int index, bool premiumCheck);

// AppendCauseText: rebuilds StatusText and appends ": lokal getrennt" for a call cleared on
// this side, else ": xxxx text" for every cause element of the message, and shows it.
void AppendCauseText(int index, const std::uint8_t* elements, std::size_t length);

// WriteCallLog: plays hangup.wav and appends the call's line to LINOVEX.TXT (LogOption on,
// start time known); a file that cannot be opened loses the line and leaves the call unlogged.
void WriteCallLog(int index);

// premiumAlarmText: the alarm text of the status line, "0190-Anruf entdeckt! msn>number".
std::string premiumAlarmText();

}  // namespace linovex
