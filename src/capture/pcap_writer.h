#pragma once
// PcapWriter: writes D-channel frames to a pcap file of link type 177 (LINUX_LAPD) that
// Wireshark, tshark and libpcap read. Our own small writer rather than libpcap's dump
// functions: the append rule needs the file's header and records checked before writing,
// libpcap's dump functions open with truncation or append without checking the records,
// and the monitor stays free of a libpcap dependency.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace linovex::capture {

class PcapWriter {
public:
    // TimeOrder: what the records already in a capture ask of the frames appended to it.
    enum class TimeOrder {
        Any,      // appended whatever their times (a monitor's capture across its runs)
        Forward,  // the first frame written must not be earlier than the capture's last record
    };

    // open: a writer appending to path when it is a capture of this writer's form (the same
    // 24-octet file header and nothing but whole records), else to the first of its numbered
    // siblings ("TRACE-1.PCAP", "TRACE-2.PCAP", ...) that is missing or of that form; a file
    // of another form is never written to. With TimeOrder::Forward the choice is made again
    // at the first write when that frame is earlier than the last record of the capture
    // opened: the frames then go to the next numbered sibling that is missing or whose last
    // record is not later, and the capture opened stays as it was. With flushEachFrame every
    // record reaches the file as it is written, so that a reader sees a file still being
    // written; otherwise records are gathered in large pieces. nullptr with a message in
    // error when nothing could be opened.
    static std::unique_ptr<PcapWriter> open(const std::string& path, bool flushEachFrame, std::string& error,
                                            TimeOrder order = TimeOrder::Any);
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

    // path: the capture written to, which is path or one of its numbered siblings.
    const std::string& path() const { return path_; }
    // redirected: why path() is not the path asked for ("/tmp/c.pcap holds frames later than
    // the first one written here"), empty while it is that path.
    const std::string& redirected() const { return redirected_; }
    // error: why writing failed ("" while it has not).
    const std::string& error() const { return error_; }

    // numberedPath: path with "-n" before its extension ("TRACE.PCAP", 2 -> "TRACE-2.PCAP").
    static std::string numberedPath(const std::string& path, int n);
    // fileHeader: the 24 octets that begin every capture of this writer.
    static std::vector<std::uint8_t> fileHeader();

private:
    struct Opened;
    // openFrom: the first of path's names from number first on (0: path itself) that is
    // missing or one of ours, passing over, with firstFrameUsec, a capture whose last record
    // is later than that; redirected gets why path itself was passed over. False with error
    // set when a name could not be opened or none was left.
    static bool openFrom(const std::string& path, int first, std::optional<std::int64_t> firstFrameUsec,
                         Opened& opened, std::string& redirected, std::string& error);
    PcapWriter(const std::string& askedPath, Opened opened, bool flushEachFrame, TimeOrder order);
    // moveOnFrom: the frames, starting with one at timeUsec, go to the next numbered sibling
    // that takes them; false with error_ set when none does.
    bool moveOnFrom(std::int64_t timeUsec);

    std::string askedPath_;
    int fd_;
    std::string path_;
    int number_;              // path_ is askedPath_ (0) or its sibling with this number
    std::uint64_t goodSize_;  // the file's size up to the last whole record written
    // lastTimeUsec_: the time of the capture's last record while the first frame is to be
    // checked against it (TimeOrder::Forward, a capture that held records); else nothing.
    std::optional<std::int64_t> lastTimeUsec_;
    bool flushEachFrame_;
    std::vector<std::uint8_t> pending_;
    std::string error_;
    std::string redirected_;
};

}  // namespace linovex::capture
