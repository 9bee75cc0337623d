#pragma once
// PcapWriter: writes D-channel frames to a pcap file of link type 177 (LINUX_LAPD) that
// Wireshark, tshark and libpcap read. Our own small writer rather than libpcap's dump
// functions: the append rule needs the file's header and records checked before writing,
// libpcap's dump functions open with truncation or append without checking the records,
// and the monitor stays free of a libpcap dependency.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace linovex::capture {

class PcapWriter {
public:
    // open: a writer appending to path when it is a capture of this writer's form (the same
    // 24-octet file header and nothing but whole records), else to the first of its numbered
    // siblings ("TRACE-1.PCAP", "TRACE-2.PCAP", ...) that is missing or of that form; a file
    // of another form is never written to. With flushEachFrame every record reaches the file
    // as it is written, so that a reader sees a file still being written; otherwise records
    // are gathered in large pieces. nullptr with a message in error when nothing could be opened.
    static std::unique_ptr<PcapWriter> open(const std::string& path, bool flushEachFrame, std::string& error);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // write: one frame of a controller. directionByte is the driver trace's direction byte
    // (4 from the network, 8 from this side, anything else unknown); timeUsec the time in
    // microseconds since 1970-01-01 00:00 UTC; octets the frame from the LAPD address field on.
    // false once writing failed (the file then ends after the last whole record).
    bool write(std::uint32_t controller, std::uint8_t directionByte, std::int64_t timeUsec,
               std::span<const std::uint8_t> octets);
    // flush: hands gathered records to the file; false when that failed.
    bool flush();

    const std::string& path() const { return path_; }
    // error: why writing failed ("" while it has not).
    const std::string& error() const { return error_; }

    // numberedPath: path with "-n" before its extension ("TRACE.PCAP", 2 -> "TRACE-2.PCAP").
    static std::string numberedPath(const std::string& path, int n);
    // fileHeader: the 24 octets that begin every capture of this writer.
    static std::vector<std::uint8_t> fileHeader();

private:
    PcapWriter(int fd, std::string path, std::uint64_t size, bool flushEachFrame);

    int fd_;
    std::string path_;
    std::uint64_t goodSize_;  // the file's size up to the last whole record written
    bool flushEachFrame_;
    std::vector<std::uint8_t> pending_;
    std::string error_;
};

}  // namespace linovex::capture
