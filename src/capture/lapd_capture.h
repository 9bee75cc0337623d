#pragma once
// The layout Linovex's captures share with other tools: pcap link type 177 (LINUX_LAPD), whose
// records begin with a 16-octet cooked pseudo-header, and link type 203 (LAPD from the address
// field on). All multi-octet fields of the pseudo-header are big-endian.
#include <cstddef>
#include <cstdint>

#include "isdn/direction.h"
#include "dchannel/frames_file.h"

namespace linovex::capture {

constexpr std::uint32_t kLinkTypeLinuxLapd = 177;
constexpr std::uint32_t kLinkTypeLapd = 203;

// The pseudo-header: packet type (2), ARPHRD_LAPD (2), address length (2), address (8),
// protocol ETH_P_LAPD (2).
constexpr std::size_t kPseudoHeaderSize = 16;
constexpr std::size_t kPacketTypeOffset = 0;
constexpr std::size_t kHardwareTypeOffset = 2;
constexpr std::size_t kAddressLengthOffset = 4;
constexpr std::size_t kAddressOffset = 6;
constexpr std::size_t kProtocolOffset = 14;
constexpr std::uint16_t kArphrdLapd = 8445;
constexpr std::uint16_t kEthPLapd = 0x0030;
// addr[0]: 1 when the capture was taken on the network side, 0 on the terminal side (ours).
// addr[1]: the CAPI controller the frame came from (1 to 255), 0 when not known. Other tools
// read only addr[0], so the controller travels without disturbing them.
constexpr std::size_t kNetworkSideIndex = 0;
constexpr std::size_t kControllerIndex = 1;
constexpr std::uint16_t kAddressLength = 2;
constexpr std::uint32_t kMaxStoredController = 255;

// Packet types of the Linux packet socket.
constexpr std::uint16_t kPacketHost = 0;       // received: from the network on a terminal-side capture
constexpr std::uint16_t kPacketOtherHost = 3;  // neither: direction not known
constexpr std::uint16_t kPacketOutgoing = 4;   // sent: from this side

// packetTypeFor: the packet type of a trace direction byte (4 received, 8 sent, else other).
constexpr std::uint16_t packetTypeFor(std::uint8_t directionByte) {
    switch (directionByte) {
        case kDirectionFromNetwork: return kPacketHost;
        case kDirectionFromUser: return kPacketOutgoing;
        default: return kPacketOtherHost;
    }
}


}  // namespace linovex::capture
