/*
 * Settles where captured frames go and writes them until the first failure. The writer pointer is
 * the whole state: open sets it, frameSeen writes through it and drops it once a write fails,
 * after which frames are ignored without a message.
 */
#include "app/monitor_capture.h"

#include "capture/capture_time.h"
#include "util/ini_file.h"
#include "util/process_values.h"

namespace linovex {

std::string capturePathFor(const std::optional<std::string>& commandLinePath) {
    if (commandLinePath) return *commandLinePath;
    const std::string value = profile::readString("Linovex", "CaptureFile", "0");
    if (value.empty() || value.front() != '1') return {};
    // A TracePath of logs/t.txt gives logs/TRACE.PCAP, one without a slash just TRACE.PCAP.
    const std::size_t slash = TracePath.rfind('/');
    return (slash == std::string::npos ? std::string() : TracePath.substr(0, slash + 1)) + "TRACE.PCAP";
}

bool MonitorCapture::open(const std::string& path, std::string& error) {
    writer_ = capture::PcapWriter::open(path, true, error);
    return writer_ != nullptr;
}

const std::string& MonitorCapture::path() const {
    static const std::string kNone;
    return writer_ != nullptr ? writer_->path() : kNone;
}

std::string MonitorCapture::frameSeen(std::uint32_t controller, std::uint8_t directionByte,
                                      std::span<const std::uint8_t> frame) {
    if (writer_ == nullptr) return {};
    if (writer_->write(controller, directionByte, capture::captureTimeUsec(currentClock()), frame)) return {};
    // Taken before reset destroys the writer that reports it.
    std::string error = writer_->error();
    writer_.reset();
    return error;
}

}  // namespace linovex
