#pragma once
// The monitor's capture: every D-channel frame the CAPI layer hands over, of every controller,
// also goes to a pcap file that Wireshark reads (--capture FILE, or profile key CaptureFile=1
// in section Linovex for TRACE.PCAP beside the trace).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "capture/pcap_writer.h"

namespace linovex {

// capturePathFor: the capture to write: commandLinePath when given, else TRACE.PCAP in the
// trace's folder when the profile says CaptureFile=1; "" for none.
std::string capturePathFor(const std::optional<std::string>& commandLinePath);

// MonitorCapture: the open capture; each record is flushed as it is written.
class MonitorCapture {
public:
    // open: opens path (see PcapWriter::open); false with a message in error.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return writer_ != nullptr; }
    const std::string& path() const;
    // frameSeen: writes the frame with the present time of the process clock. Returns the
    // writer's error the first time writing fails ("" otherwise); the capture then stops.
    std::string frameSeen(std::uint32_t controller, std::uint8_t directionByte, std::span<const std::uint8_t> frame);

private:
    std::unique_ptr<capture::PcapWriter> writer_;
};

}  // namespace linovex
