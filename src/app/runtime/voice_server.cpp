/*
 * Finds the voice server's window by its title and posts it channel and dial-up notices, each as
 * two numbers. The window is looked up afresh for every notice, so no handle is kept that could go
 * stale; without a match nothing is posted and the result is false.
 */
#include "app/runtime/voice_server.h"

#include <algorithm>

namespace linovex {

namespace {
constexpr std::string_view kVoiceServerPrefix = "Orbalink";
constexpr std::string_view kVoiceServerPart = "VoiceServer";
}  // namespace

bool isVoiceServerTitle(std::string_view title) {
    title = title.substr(0, std::min(title.size(), kWindowTitleLength));
    return title.starts_with(kVoiceServerPrefix) && title.find(kVoiceServerPart) != std::string_view::npos;
}

bool VoiceServerNotices::post(std::int64_t first, std::int64_t second) {
    const auto window = messenger_.findTopLevelWindow(isVoiceServerTitle);
    return window && messenger_.postMessage(*window, kVoiceServerMessage, first, second);
}

bool VoiceServerNotices::SendChannelNotice(const ChannelRowModel& rows, int clockMatchCount) {
    // Two digits travel in one number: 2 and 5 become 25.
    return post(rows.TrayDigit1() * 10 + rows.TrayDigit2(), clockMatchCount > kClockMatchesTrusted ? 1 : 0);
}

bool VoiceServerNotices::SendDialUpNotice(const DialUpWatch& dialUp) {
    return post(dialUp.DialUpState() + kDialUpNoticeBase, clock_.secondsSince1970() - dialUp.OnlineSince());
}

void VoiceServerNotices::sendPendingNotice(ChannelRowModel& rows, DialUpWatch& dialUp, int clockMatchCount) {
    if (rows.ChannelsChanged()) {
        // The flag is cleared whether or not the post succeeds, and a pending dial-up change waits
        // for a later call.
        rows.clearChannelsChanged();
        SendChannelNotice(rows, clockMatchCount);
    } else if (dialUp.DialUpChanged()) {
        dialUp.clearDialUpChanged();
        SendDialUpNotice(dialUp);
    }
}

}  // namespace linovex
