#include "replay_input.h"

#include <fstream>
#include <memory>
#include <string>

#include "capture/capture_reader.h"

namespace linovex::decode {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

int replayCapture(ReplayOptions& options, std::FILE* events, std::FILE* errors) {
    const std::string& path = options.framesPath;
    capture::CaptureReader::OpenFailure failure = capture::CaptureReader::OpenFailure::None;
    std::string error;
    auto reader = capture::CaptureReader::open(
        path, options.controller,
        [&](std::size_t record, const std::string& message) {
            std::fprintf(errors, "linovex-decode: %s: frame %zu: %s; frame skipped\n", path.c_str(), record,
                         message.c_str());
        },
        failure, error);
    if (reader == nullptr) {
        std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
        return failure == capture::CaptureReader::OpenFailure::LinkType ? kExitUsageError : kExitInputError;
    }
    std::int64_t originSeconds = civilToEpochSeconds(options.start.year, options.start.month, options.start.day,
                                                     options.start.hour, options.start.minute, options.start.second);
    if (!options.startGiven) {
        if (const auto first = reader->firstTimeUsec()) {
            originSeconds = *first / kMicrosPerSecond;
            options.start = epochSecondsToCivil(originSeconds);
        }
    }
    reader->setOrigin(originSeconds * kMicrosPerSecond);
    const int status = runReplay(
        options, [&](FrameRecord& frame) { return reader->next(frame); }, events, errors);
    if (!reader->error().empty()) {
        std::fprintf(errors, "linovex-decode: %s: %s; the frames before it were replayed\n", path.c_str(),
                     reader->error().c_str());
        return kExitInputError;
    }
    return status;
}

}  // namespace

int replayInput(ReplayOptions options, std::FILE* events, std::FILE* errors) {
    std::string error;
    switch (capture::inputKindOf(options.framesPath, error)) {
        case capture::InputKind::Unreadable:
            std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
            return kExitInputError;
        case capture::InputKind::Empty:
            std::fprintf(errors, "linovex-decode: %s is empty: neither a frames file nor a capture\n",
                         options.framesPath.c_str());
            return kExitInputError;
        case capture::InputKind::Pcap:
        case capture::InputKind::PcapNg: return replayCapture(options, events, errors);
        case capture::InputKind::Text: break;
    }
    std::ifstream in(options.framesPath, std::ios::binary);
    if (!in) {
        std::fprintf(errors, "linovex-decode: cannot open %s\n", options.framesPath.c_str());
        return kExitInputError;
    }
    return runReplay(options, in, events, errors);
}

}  // namespace linovex::decode
