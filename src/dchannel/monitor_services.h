#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "util/clock.h"

struct NRLIST;

namespace linovex {

// Options of the monitor (user-interface thread only). The main window reads them from the
// profile and its check boxes; the replay tool and the tests set them directly.
inline std::uint8_t SoundOption = 0;   // ZelSound: play the event sounds
inline std::uint8_t LogOption = 0;     // ZelLog: write the call log
inline std::uint8_t TraceOption = 0;   // ZelTrace: write the D-channel trace
inline std::uint8_t ClockOption = 0;   // ZelTime: set the PC clock from the network's date and time
inline int ControllerCount = 0;        // controllers of the registration, 0 to 8
inline std::uint8_t PhoneBookActive = 0;
inline NRLIST* PhoneBook = nullptr;    // the phone book list while PhoneBookActive is set

// MonitorServices: everything the decoding engine reaches outside itself besides the clock
// (currentClock). The desktop and the headless monitor plug in their own; tests plug doubles.
// The defaults do nothing, except the files, which are opened, written and closed per line.
class MonitorServices {
public:
    virtual ~MonitorServices() = default;

    // playSound: plays a WAV file named without a folder, asynchronously, cutting the one
    // still playing; a missing file plays nothing.
    virtual void playSound(const char* fileName);
    // hasStatusLine: whether the status line exists yet (the frame may not be built).
    virtual bool hasStatusLine();
    // setStatusLine: shows text (8-bit Windows-1252) in the status line.
    virtual void setStatusLine(std::string_view text);
    // premiumAlarmRaised: an outgoing call has just dialled a premium-rate number.
    virtual void premiumAlarmRaised();
    // setPcClock: sets the machine's clock; false when refused (never reported).
    virtual bool setPcClock(const LocalTime& time);

    // The trace and the call log reach the disk only through these three.
    // fileSize: the file's size in bytes, 0 when it does not exist.
    virtual std::uint64_t fileSize(const std::string& path);
    // removeFile: deletes the file; a missing file is no error.
    virtual void removeFile(const std::string& path);
    // appendLine: appends bytes to the file, creating it; false when it cannot be opened.
    virtual bool appendLine(const std::string& path, std::string_view bytes);
};

// monitorServices: the services in use (the defaults unless some were installed).
MonitorServices& monitorServices();
// setMonitorServices: installs services for the process; nullptr restores the defaults.
void setMonitorServices(MonitorServices* services);

// playEventSound: plays fileName when SoundOption is on.
void playEventSound(const char* fileName);

}  // namespace linovex
