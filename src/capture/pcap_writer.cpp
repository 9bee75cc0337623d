/*
 * Appends D-channel frames as records to a pcap capture of link type LINUX_LAPD. Opening a writer
 * takes the path asked for, or a numbered sibling when that file is something else, and an
 * existing capture is walked record by record before it is accepted. Each write turns one frame
 * into a record in a memory buffer, and a flush appends the buffer to the file. With forward time
 * order, the first write may still move to another sibling if the chosen capture ends later than
 * that frame. The first failure is kept as the error text, and from then on writes and flushes are
 * refused.
 */
#include "capture/pcap_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "capture/lapd_capture.h"

namespace linovex::capture {

namespace {

constexpr std::uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr std::uint16_t kVersionMajor = 2;
constexpr std::uint16_t kVersionMinor = 4;
// Bounds the included length of a record, which counts the 16-octet pseudo-header as well as the
// frame.
constexpr std::uint32_t kSnapLength = 65535;
constexpr std::size_t kFileHeaderSize = 24;
constexpr std::size_t kRecordHeaderSize = 16;
// A record header: seconds, microseconds, octets included, octets on the line (32 bits each).
constexpr std::size_t kRecordSecondsOffset = 0;
constexpr std::size_t kRecordMicrosOffset = 4;
constexpr std::size_t kRecordIncludedOffset = 8;
// Serves twice: as the fill level at which buffered records are flushed, and as the piece size
// when an existing capture is checked.
constexpr std::size_t kPendingLimit = std::size_t{1} << 16;
constexpr int kMaxNumberedFiles = 999;
constexpr std::int64_t kMicrosPerSecond = 1000000;

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void putBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads errno, so it has to run before any cleanup call that could change it.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A write may take only part of the data, so the loop goes on with the rest; an interrupted call
// is repeated. On false some octets may already be in the file, and errno tells the reason.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of zero octets sets no errno, so one is supplied for the error text, and the
            // loop cannot spin.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// isOurCapture: whether the open file begins with our header and holds nothing but whole
// records after it, so that appending keeps it readable; lastTimeUsec gets the time of its
// last record (nothing when it holds none).
bool isOurCapture(int fd, std::uint64_t size, std::optional<std::int64_t>& lastTimeUsec) {
    if (size < kFileHeaderSize) return false;
    // The file is read in pieces; a record header may straddle two of them.
    std::vector<std::uint8_t> piece(kPendingLimit);
    std::uint64_t pieceStart = 0;
    std::size_t pieceSize = 0;
    // Returns a pointer to count octets at pos, good only until the next call, which may refill
    // the buffer. With a piece covering 0 to 65535, a header at 65530 reaches past its end, so a
    // new piece is read from 65530. Null means a read error or too few octets.
    const auto have = [&](std::uint64_t pos, std::size_t count) -> const std::uint8_t* {
        if (pos < pieceStart || pos + count > pieceStart + pieceSize) {
            const ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(pos));
            if (n < 0) return nullptr;
            pieceStart = pos;
            pieceSize = static_cast<std::size_t>(n);
            if (count > pieceSize) return nullptr;
        }
        return piece.data() + (pos - pieceStart);
    };
    const std::vector<std::uint8_t> ours = PcapWriter::fileHeader();
    const std::uint8_t* header = have(0, kFileHeaderSize);
    // All 24 octets must match, so a pcap file with another byte order, link type or snapshot
    // length is treated as foreign.
    if (header == nullptr || !std::equal(ours.begin(), ours.end(), header)) return false;
    std::uint64_t pos = kFileHeaderSize;
    lastTimeUsec.reset();
    while (pos < size) {
        if (size - pos < kRecordHeaderSize) return false;
        const std::uint8_t* record = have(pos, kRecordHeaderSize);
        if (record == nullptr) return false;
        const std::uint32_t included = le32(record + kRecordIncludedOffset);
        if (included > kSnapLength) return false;
        // Overwritten on each pass, so the result is the time of the last record in file order,
        // not the latest time found.
        lastTimeUsec = std::int64_t{le32(record + kRecordSecondsOffset)} * kMicrosPerSecond +
                       le32(record + kRecordMicrosOffset);
        pos += kRecordHeaderSize + included;
    }
    // A cut last record carries pos past the end: with size 100, a record at 24 that claims 70
    // octets gives 24 + 16 + 70 = 110, and the file is refused.
    return pos == size;
}

enum class OpenResult { Opened, Foreign, Failed };

// openOne: opens path for appending if it is missing (created with our header) or one of ours.
OpenResult openOne(const std::string& path, int& fd, std::uint64_t& size, std::optional<std::int64_t>& lastTimeUsec,
                   std::string& error) {
    lastTimeUsec.reset();
    // O_EXCL makes the header the business of the creator alone; an existing file fails with
    // EEXIST and goes on to the check below. O_APPEND puts every write at the end, wherever the
    // check has read.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
        const std::vector<std::uint8_t> header = PcapWriter::fileHeader();
        if (!writeAll(fd, header.data(), header.size())) {
            error = systemError("cannot write", path);
            ::close(fd);
            ::unlink(path.c_str());
            return OpenResult::Failed;
        }
        size = header.size();
        return OpenResult::Opened;
    }
    if (errno != EEXIST) {
        error = systemError("cannot create", path);
        return OpenResult::Failed;
    }
    // O_NONBLOCK: a FIFO in the way must not hold the monitor at the open.
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return OpenResult::Failed;
    }
    struct stat st{};
    // The file type is tested before the contents, so nothing is read from a FIFO or device.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !isOurCapture(fd, static_cast<std::uint64_t>(st.st_size), lastTimeUsec)) {
        ::close(fd);
        return OpenResult::Foreign;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return OpenResult::Opened;
}

}  // namespace

// PcapWriter::Opened: a capture opened for appending.
struct PcapWriter::Opened {
    // Closed by no destructor: whoever takes the struct over must close it or hand it on.
    int fd = -1;
    std::string path;
    int number = 0;  // of the numbered sibling; 0 for the path asked for
    std::uint64_t size = 0;
    std::optional<std::int64_t> lastTimeUsec;  // of its last record; nothing when it holds none
};

// Tries path itself for number 0, then path-1, path-2 and so on up to 999. A foreign file only
// moves the search on, while a system error ends it.
bool PcapWriter::openFrom(const std::string& path, int first, std::optional<std::int64_t> firstFrameUsec,
                          Opened& opened, std::string& redirected, std::string& error) {
    for (int n = first; n <= kMaxNumberedFiles; ++n) {
        const std::string candidate = n == 0 ? path : numberedPath(path, n);
        switch (openOne(candidate, opened.fd, opened.size, opened.lastTimeUsec, error)) {
            case OpenResult::Failed: return false;
            case OpenResult::Foreign:
                if (n == 0) redirected = path + " is not a capture that Linovex writes";
                continue;
            case OpenResult::Opened: break;
        }
        // Equal times are accepted; only a capture that ends later than the frame is passed over.
        // A newly created file has no last time and so ends the search.
        if (firstFrameUsec && opened.lastTimeUsec && *opened.lastTimeUsec > *firstFrameUsec) {
            ::close(opened.fd);
            opened.fd = -1;
            continue;
        }
        opened.path = candidate;
        opened.number = n;
        return true;
    }
    error = "no free capture file name beside " + path;
    return false;
}

// Used both to start a file and to recognise one, so changing a field here makes existing captures
// foreign.
std::vector<std::uint8_t> PcapWriter::fileHeader() {
    std::vector<std::uint8_t> header;
    putLe32(header, kMagicMicroseconds);
    putLe16(header, kVersionMajor);
    putLe16(header, kVersionMinor);
    putLe32(header, 0);  // time zone: UTC
    putLe32(header, 0);  // accuracy of the time stamps
    putLe32(header, kSnapLength);
    putLe32(header, kLinkTypeLinuxLapd);
    return header;
}

std::string PcapWriter::numberedPath(const std::string& path, int n) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot counts as the start of an extension only inside the name and not as its first
    // character: "/a.b/trace.pcap" with 2 gives "/a.b/trace-2.pcap", "/a.b/trace" gives
    // "/a.b/trace-2", and ".trace" gives ".trace-2".
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

std::unique_ptr<PcapWriter> PcapWriter::open(const std::string& path, bool flushEachFrame, std::string& error,
                                             TimeOrder order) {
    Opened opened;
    std::string redirected;
    // No frame time is known yet, so the time comparison is left to the first write.
    if (!openFrom(path, 0, std::nullopt, opened, redirected, error)) return nullptr;
    auto writer = std::unique_ptr<PcapWriter>(new PcapWriter(path, std::move(opened), flushEachFrame, order));
    writer->redirected_ = std::move(redirected);
    return writer;
}

PcapWriter::PcapWriter(const std::string& askedPath, Opened opened, bool flushEachFrame, TimeOrder order)
    : askedPath_(askedPath), fd_(opened.fd), path_(std::move(opened.path)), number_(opened.number),
      goodSize_(opened.size), flushEachFrame_(flushEachFrame) {
    // Setting this arms the check in the first write; left empty, frames are appended whatever
    // their time.
    if (order == TimeOrder::Forward) lastTimeUsec_ = opened.lastTimeUsec;
    // The buffer may be just below the limit when one more record of the largest size is added;
    // this capacity holds both without reallocation.
    pending_.reserve(kPendingLimit + kRecordHeaderSize + kPseudoHeaderSize + kSnapLength);
}

PcapWriter::~PcapWriter() {
    flush();
    if (fd_ >= 0) ::close(fd_);
}

bool PcapWriter::moveOnFrom(std::int64_t timeUsec) {
    // Nothing was written to the capture left behind: the check comes before the first frame.
    ::close(fd_);
    // Keeps the destructor from closing the old descriptor again if no other capture can be
    // opened.
    fd_ = -1;
    Opened opened;
    std::string redirected;
    if (!openFrom(askedPath_, number_ + 1, timeUsec, opened, redirected, error_)) return false;
    // When the writer already stands on a numbered sibling, the reason given at opening is kept.
    if (number_ == 0) redirected_ = askedPath_ + " holds frames later than the first one written now";
    fd_ = opened.fd;
    path_ = std::move(opened.path);
    number_ = opened.number;
    goodSize_ = opened.size;
    return true;
}

// True means the record was accepted, not that it is in the file, unless each frame is flushed.
bool PcapWriter::write(std::uint32_t controller, std::uint8_t directionByte, std::int64_t timeUsec,
                       std::span<const std::uint8_t> octets) {
    if (!error_.empty()) return false;
    const std::int64_t usec = std::max<std::int64_t>(timeUsec, 0);
    if (lastTimeUsec_) {
        const std::int64_t last = *lastTimeUsec_;
        // Cleared at once, so the comparison happens once per writer; later frames that step back
        // in time stay in the same file. It must come before anything is buffered, since buffered
        // records would follow to the new file.
        lastTimeUsec_.reset();
        if (usec < last && !moveOnFrom(usec)) return false;
    }
    const std::int64_t seconds = std::min<std::int64_t>(usec / kMicrosPerSecond, UINT32_MAX);
    // At most 65519 octets of a frame are kept. A frame of 65600 is stored with included length
    // 65535 and line length 65616, which shows readers that it was cut.
    const std::size_t kept = std::min<std::size_t>(octets.size(), kSnapLength - kPseudoHeaderSize);
    putLe32(pending_, static_cast<std::uint32_t>(seconds));
    putLe32(pending_, static_cast<std::uint32_t>(usec % kMicrosPerSecond));
    putLe32(pending_, static_cast<std::uint32_t>(kPseudoHeaderSize + kept));
    putLe32(pending_, static_cast<std::uint32_t>(std::min<std::size_t>(kPseudoHeaderSize + octets.size(), UINT32_MAX)));
    putBe16(pending_, packetTypeFor(directionByte));
    putBe16(pending_, kArphrdLapd);
    putBe16(pending_, kAddressLength);
    std::array<std::uint8_t, 8> address{};
    address[kNetworkSideIndex] = 0;
    // A plain cast would turn controller 257 into 1 and credit the frame to another controller.
    address[kControllerIndex] = controller <= kMaxStoredController ? static_cast<std::uint8_t>(controller) : 0;
    pending_.insert(pending_.end(), address.begin(), address.end());
    putBe16(pending_, kEthPLapd);
    pending_.insert(pending_.end(), octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(kept));
    // Checked only after a whole record has been added, so a flush never hands over part of one.
    if (flushEachFrame_ || pending_.size() >= kPendingLimit) return flush();
    return true;
}

bool PcapWriter::flush() {
    if (!error_.empty()) return false;
    if (pending_.empty()) return true;
    if (!writeAll(fd_, pending_.data(), pending_.size())) {
        // The text is built before the truncation, which could change errno.
        error_ = systemError("cannot write", path_);
        // A record cut in the middle would spoil every record after it for a reader.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(goodSize_));
        pending_.clear();
        return false;
    }
    // Advances only after a complete write, so it marks the end of the last whole record. If 200
    // of 500 octets reach a file of 1000, the cut goes back to 1000 and all the buffered records
    // are dropped.
    goodSize_ += pending_.size();
    pending_.clear();
    return true;
}

}  // namespace linovex::capture
