// linovex-linesim: the simulated ISDN adapter for the monitor's tests and demo.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "options.h"
#include "util/version.h"
#include "scenario.h"
#include "server.h"

namespace {

int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

bool installSignals() {
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace linovex::linesim;
    Options options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "linovex-linesim: " << error << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "linovex-linesim " << linovex::kVersionText << "\n";
        return 0;
    }
    Scenario scenario;
    std::vector<std::string> errors;
    const bool loaded = loadScenarios(options.scenarios, scenario, errors);
    for (const std::string& e : errors) std::cerr << "linovex-linesim: " << e << "\n";
    if (options.check) {
        std::cout << "linovex-linesim: " << scenario.events.size() << " frames and directives, "
                  << scenario.lengthMs / 1000.0 << " s" << (loaded ? "" : ", with errors") << "\n";
        return loaded ? 0 : 1;
    }
    if (!loaded) return 1;
    if (!installSignals()) {
        std::cerr << "linovex-linesim: cannot set up signal handling\n";
        return 1;
    }
    Server server(options, std::move(scenario));
    if (!server.listen()) return 1;
    return server.run(stopPipe[0]);
}
