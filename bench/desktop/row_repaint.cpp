// row_repaint: how long the desktop takes from a changed call to its row repainted: the
// channel rows built from the engine's call table by the real run time's row model, written
// into the list, and the event loop run until the row is painted (Qt's offscreen platform:
// painting without an X server's round trip).
// Prints the median and the 99th percentile of 2,000 redraws of a controller whose call
// alternates between ringing and free.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/desktop/capi_desktop_runtime.h"
#include "app/desktop/my_frame.h"
#include "app/desktop/t_main.h"
#include "app/desktop/x11_messenger.h"
#include "app/platform/ppp_interfaces_dial_up_source.h"
#include "capi/access/capi_driver.h"
#include "dchannel/call_table.h"
#include "fake_runtime.h"

namespace {

using namespace linovex;
using namespace linovex::desktop;

class NoSound final : public SoundPlayer {
public:
    bool play(const std::string&) override { return true; }
};

// The window's run time, with the rows of the real one (and no registration).
class RealRows final : public FakeRuntime {
public:
    explicit RealRows(CapiDesktopRuntime& real) : real_(real) {}
    ControllerRefresh refreshRows(int controller, bool textOnly) override {
        return real_.refreshRows(controller, textOnly);
    }
    std::vector<std::string> columnTexts(const RowView& view) const override { return real_.columnTexts(view); }

private:
    CapiDesktopRuntime& real_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    capi::SystemCapiDriverSource driver;
    NoSound sound;
    X11Messenger messenger;  // finds nothing on the offscreen platform
    PppInterfacesDialUpSource noDialUp("/nonexistent");
    CapiDesktopRuntime real(driver, sound, {noDialUp, messenger, messenger});
    RealRows runtime(real);
    runtime.controllers = 2;
    FakeLauncher launcher;
    MyFrame frame(runtime, launcher, messenger);
    frame.main()->SetupWindow();
    frame.main()->timer()->stop();
    frame.show();
    frame.main()->FillAndSizeWindow();
    QCoreApplication::processEvents();

    CallRecord& call = real.engine().calls.record(0);
    std::strcpy(call.calledNumber, "4711");
    std::strcpy(call.callingNumber, "0301234567");
    call.incoming = 1;
    call.bChannel = kChannelB1;
    call.service = 1;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (int i = 0; i < 2000; ++i) {
        call.state = (i % 2 == 0) ? CallState::SetUp : CallState::Free;
        timer.start();
        frame.main()->RefreshController(1, false);
        QCoreApplication::processEvents();  // the changed cells' repaint
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("changed call to row repainted: median %.1f us, 99th percentile %.1f us (%zu redraws)\n",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.size());
    return 0;
}
