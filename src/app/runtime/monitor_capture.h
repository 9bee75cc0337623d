#pragma once
// The monitor's capture: every D-channel frame the engine receives, of every controller, also
// goes to a pcap file that Wireshark reads (--capture FILE, or profile key CaptureFile=1 in
// section Linovex for TRACE.PCAP beside the trace). One more listener of the engine's frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/pcap_writer.h"
#include "dchannel/engine_events.h"

namespace linovex {

// capturePathFor: the capture to write: commandLinePath when given, else TRACE.PCAP in the
// folder of tracePath when the profile says CaptureFile=1; "" for none.
std::string capturePathFor(const std::optional<std::string>& commandLinePath, const std::string& tracePath);

// MonitorCapture: the open capture; each record is flushed as it is written.
class MonitorCapture final : public EngineListener {
public:
    // onFailure hears the writer's error once, when writing fails; the capture then stops.
    explicit MonitorCapture(std::function<void(const std::string&)> onFailure = {})
        : onFailure_(std::move(onFailure)) {}

    // open: opens path (see PcapWriter::open, also for order); false with a message in error.
    // With flushEachFrame (the monitor) each record reaches the file as it is written, so that
    // a reader follows the capture while it grows; without (a replay, which nobody reads while
    // it runs) records are gathered in large pieces until close.
    bool open(const std::string& path, std::string& error, bool flushEachFrame = true,
              capture::PcapWriter::TimeOrder order = capture::PcapWriter::TimeOrder::Any);
    // close: writes what is gathered and closes the capture; onFailure hears it when that fails.
    void close();
    bool isOpen() const { return writer_ != nullptr; }
    // path: the capture written to ("" when none is open); redirected: why that is not the
    // path asked for, "" when it is (see PcapWriter::redirected).
    const std::string& path() const;
    const std::string& redirected() const;

    unsigned interests() const override { return kFrameEvents; }
    void frameSeen(const FrameEvent& frame) override;

private:
    std::unique_ptr<capture::PcapWriter> writer_;
    std::function<void(const std::string&)> onFailure_;
};

}  // namespace linovex
