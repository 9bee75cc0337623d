#pragma once
// ChildCapiDriverSource: the CAPI driver in a process of its own. libcapi20 trusts what a
// remote server sends (lengths it copies into fixed buffers, on connections it does not
// show); run there, whatever a server does to it ends at most that process, which the
// monitor sees as a lost connection and starts afresh at the next registration.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "capi/access/capi_driver.h"
#include "capi/child/child_link.h"

namespace linovex::capi::child {

// ChildTiming: the bounds of the calls that are not management calls (those the
// registration bounds itself), and of the process's first word.
struct ChildTiming {
    std::chrono::milliseconds hello{5000};
    std::chrono::milliseconds put{1000};
    std::chrono::milliseconds release{1000};
    // A backstop for the management calls, whose own deadline ends the process sooner.
    std::chrono::milliseconds management{30000};
};

class ChildCapiDriverSource : public CapiDriverSource {
public:
    // program: the CAPI process's program (findCapiChild); nothing: it was not found.
    explicit ChildCapiDriverSource(std::optional<std::string> program, ChildTiming timing = {});
    // FindCapiDriver: starts the process; true when it found and loaded libcapi20.
    bool FindCapiDriver() override;
    // load: the driver of the process FindCapiDriver started (a new one when none waits).
    std::unique_ptr<CapiDriverModule> load() override;
    std::string whyMissing() const override { return why_; }

private:
    std::optional<std::string> program_;
    ChildTiming timing_;
    std::shared_ptr<ChildLink> started_;
    std::string why_;
};

// The installed folder of the CAPI process's program.
std::string installedChildFolder();
// findInstalledCapiChild: the program where this build installs it (findCapiChild).
std::optional<std::string> findInstalledCapiChild();

}  // namespace linovex::capi::child
