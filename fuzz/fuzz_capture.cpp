// libFuzzer target: the capture reader on any file content (pcap, pcapng or neither). Every
// input is a file of its own, read to its end as linovex-decode reads it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/capture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/linovex-fuzz-capture." + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    struct Removal {
        ~Removal() { ::unlink(path.c_str()); }
    } removal;
    std::string error;
    if (linovex::capture::inputKindOf(path, error) == linovex::capture::InputKind::Text) return 0;
    linovex::capture::CaptureReader::OpenFailure failure{};
    auto reader = linovex::capture::CaptureReader::open(
        path, 1, [](std::size_t, const std::string&) {}, failure, error);
    if (reader == nullptr) return 0;
    const auto first = reader->firstTimeUsec();
    reader->setOrigin(first ? *first - *first % 1000000 : 0);
    linovex::FrameRecord frame;
    while (reader->next(frame)) {
    }
    return 0;
}
