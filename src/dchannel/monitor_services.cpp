/*
 * Supplies the default services and selects the set in use. By default sounds, status line and
 * clock setting do nothing, while the file calls work on the disk. An installed set takes the
 * place of the defaults until nullptr is installed.
 */
#include "dchannel/monitor_services.h"

#include <cstdio>

#include "util/files.h"

namespace linovex {

namespace {
MonitorServices* installedServices = nullptr;
}  // namespace

void MonitorServices::playSound(const char*) {}
bool MonitorServices::hasStatusLine() { return false; }
void MonitorServices::setStatusLine(std::string_view) {}
void MonitorServices::premiumAlarmRaised() {}
bool MonitorServices::setPcClock(const LocalTime&) { return false; }

std::uint64_t MonitorServices::fileSize(const std::string& path) { return FILE_GetSize(path.c_str()); }

void MonitorServices::removeFile(const std::string& path) { std::remove(path.c_str()); }

bool MonitorServices::appendLine(const std::string& path, std::string_view bytes) {
    return appendToFile(path, bytes);
}

MonitorServices& monitorServices() {
    static MonitorServices defaults;
    return installedServices != nullptr ? *installedServices : defaults;
}

// Only the pointer is kept: services must stay alive until another set or nullptr is installed.
void setMonitorServices(MonitorServices* services) { installedServices = services; }

void playEventSound(const char* fileName) {
    if (SoundOption != 0) monitorServices().playSound(fileName);
}

}  // namespace linovex
