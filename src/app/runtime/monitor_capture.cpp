/*
 * Settles whether and where a capture is written, and passes the engine's frames to a pcap writer
 * whose existence is the open state: without one, frames are ignored and both path getters give an
 * empty string. A failing write or final flush drops the writer before its error is reported, so
 * the callback already finds the capture closed.
 */
#include "app/runtime/monitor_capture.h"

#include "util/profile_keys.h"

namespace linovex {

std::string capturePathFor(const std::optional<std::string>& commandLinePath, const std::string& tracePath) {
    if (commandLinePath) return *commandLinePath;
    if (!profile::readFlag(profile::keys::kCaptureFile)) return {};
    // A trace "logs/TRACE.TXT" gives "logs/TRACE.PCAP"; without a slash the bare file name
    // remains.
    const std::size_t slash = tracePath.rfind('/');
    return (slash == std::string::npos ? std::string() : tracePath.substr(0, slash + 1)) + "TRACE.PCAP";
}

bool MonitorCapture::open(const std::string& path, std::string& error, bool flushEachFrame,
                          capture::PcapWriter::TimeOrder order) {
    writer_ = capture::PcapWriter::open(path, flushEachFrame, error, order);
    return writer_ != nullptr;
}

void MonitorCapture::close() {
    if (writer_ == nullptr) return;
    const bool written = writer_->flush();
    const std::string error = written ? std::string() : writer_->error();
    writer_.reset();
    if (!written && onFailure_) onFailure_(error);
}

namespace {
const std::string kNone;
}  // namespace

const std::string& MonitorCapture::path() const { return writer_ != nullptr ? writer_->path() : kNone; }

const std::string& MonitorCapture::redirected() const { return writer_ != nullptr ? writer_->redirected() : kNone; }

void MonitorCapture::frameSeen(const FrameEvent& frame) {
    if (writer_ == nullptr) return;
    if (writer_->write(frame.controller, frame.directionByte, frame.microseconds, frame.octets)) return;
    // Copied first, because the reset destroys the writer.
    const std::string error = writer_->error();
    writer_.reset();
    if (onFailure_) onFailure_(error);
}

}  // namespace linovex
