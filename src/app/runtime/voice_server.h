#pragma once
// The notices to the sibling product's voice server: window message 1191 posted to the
// first top-level window whose title begins with "Orbalink" and contains "VoiceServer".
// Without such a window nothing is sent and nothing is retried.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/runtime/channel_rows.h"
#include "app/runtime/dial_up_watch.h"
#include "app/runtime/ports.h"
#include "util/clock.h"

namespace linovex {

inline constexpr std::uint32_t kVoiceServerMessage = 1191;
// A window title is read up to this many characters.
inline constexpr std::size_t kWindowTitleLength = 199;
// ClockMatchCount above this tells the voice server that the line's clock is trusted.
inline constexpr int kClockMatchesTrusted = 5;
// The dial-up notice's first parameter is DialUpState plus this.
inline constexpr std::int64_t kDialUpNoticeBase = 90;

// isVoiceServerTitle: the title, read up to 199 characters, begins with "Orbalink" (case
// counts) and contains "VoiceServer".
bool isVoiceServerTitle(std::string_view title);

class VoiceServerNotices {
public:
    VoiceServerNotices(WindowMessenger& messenger, Clock& clock) : messenger_(messenger), clock_(clock) {}

    // SendChannelNotice: first parameter TrayDigit1 x 10 + TrayDigit2, second 1 when
    // clockMatchCount (ClockMatchCount) is above 5, else 0. False when nothing was posted.
    bool SendChannelNotice(const ChannelRowModel& rows, int clockMatchCount);
    // SendDialUpNotice: first parameter DialUpState + 90, second the seconds since
    // OnlineSince (in every state). False when nothing was posted.
    bool SendDialUpNotice(const DialUpWatch& dialUp);
    // sendPendingNotice: the notice of every tick, at most one: the channel notice when
    // ChannelsChanged is set, else the dial-up notice when DialUpChanged is set; the flag of
    // the one sent is cleared, the other waits for the next tick.
    void sendPendingNotice(ChannelRowModel& rows, DialUpWatch& dialUp, int clockMatchCount);

private:
    bool post(std::int64_t first, std::int64_t second);

    WindowMessenger& messenger_;
    Clock& clock_;
};

}  // namespace linovex
