#pragma once
// The platform facilities the monitor's run time reaches besides the clock (util/clock.h).
// Each is a narrow interface: the desktop plugs in the window system and NetworkManager, the
// headless monitor what it has, the tests their doubles. Texts are 8-bit Windows-1252.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dchannel/engine_events.h"

namespace linovex {

// WindowHandle: a top-level window of the window system, as its messenger names it.
using WindowHandle = std::uint64_t;

// TitleRule: decides by its title whether a top-level window is the one looked for.
using TitleRule = std::function<bool(std::string_view title)>;

// WindowMessenger: other programs' top-level windows and the notices posted to them.
class WindowMessenger {
public:
    virtual ~WindowMessenger() = default;
    // findTopLevelWindow: the first top-level window, in the window system's order, whose
    // title the rule accepts; nullopt when none does (also without a window system). Every
    // top-level window counts, mapped or not, whatever its class.
    virtual std::optional<WindowHandle> findTopLevelWindow(const TitleRule& rule) = 0;
    // postMessage: posts message with its two parameters to window without waiting for it
    // to be handled; false when it could not be sent (the window has gone).
    virtual bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) = 0;
};

// DialUpConnection: one active dial-up connection.
struct DialUpConnection {
    enum class State : std::uint8_t {
        Activating,  // still dialling
        Activated,   // online
        Unknown,     // its state could not be asked for
    };
    std::string name;  // the connection's entry name (id)
    State state = State::Unknown;
};

// DialUpSource: the dial-up networking connections of the machine.
class DialUpSource {
public:
    virtual ~DialUpSource() = default;
    // connections: the active dial-up connections in the order the system lists them;
    // nullopt when they could not be listed.
    virtual std::optional<std::vector<DialUpConnection>> connections() = 0;
};

// SoundPlayer: plays a WAV file named without a folder, asynchronously, cutting the one still
// playing; a missing file or no audio device plays nothing and never blocks. play: false when
// there was no such file to play (the caller may fall back to a beep).
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool play(const std::string& fileName) = 0;
};

// ProgramWatcher: whether a program that gets in the monitor's way is running, told by a
// top-level window of its own.
class ProgramWatcher {
public:
    virtual ~ProgramWatcher() = default;
    // hasWindowTitled: true when some top-level window (any class, mapped or not) has
    // exactly this title.
    virtual bool hasWindowTitled(std::string_view title) = 0;
};

// SoundRequests: the engine's sound requests (SoundOption already checked by the engine) to a player.
class SoundRequests final : public EngineListener {
public:
    explicit SoundRequests(SoundPlayer& player) : player_(player) {}
    unsigned interests() const override { return kOtherEvents; }
    void soundRequested(const char* fileName) override { player_.play(fileName); }

private:
    SoundPlayer& player_;
};

}  // namespace linovex
