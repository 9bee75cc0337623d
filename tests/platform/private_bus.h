#pragma once
// PrivateBus: a dbus-daemon of the test's own, with NetworkManager and a notification daemon
// played on it by python3-dbusmock's templates, driven over the same bus.
#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "temp_dir.h"

namespace linovex::testing {

// waitUntil: runs the event loop until done() holds or limit has passed; done()'s last value.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // ready: the daemon runs and the test is connected to it.
    bool ready() const { return bus_.isConnected(); }
    QDBusConnection& bus() { return bus_; }

    // startNetworkManager: the stand-in NetworkManager on the bus (false when it did not come up
    // within 10 s); stopNetworkManager ends it.
    bool startNetworkManager();
    void stopNetworkManager();
    // freezeNetworkManager / thawNetworkManager: the stand-in stops answering (SIGSTOP) and
    // goes on (SIGCONT); its calls wait meanwhile.
    void freezeNetworkManager();
    void thawNetworkManager();

    // startNotificationDaemon: the stand-in notification daemon (org.freedesktop.Notifications),
    // which records the calls it gets (false when it did not come up within 10 s); freeze and
    // thaw as for NetworkManager. capabilities: what its GetCapabilities lists, blank between
    // them ("body actions"); empty: the template's own list (no actions).
    bool startNotificationDaemon(const QString& capabilities = {});
    // emitNotificationSignal: the stand-in sends a signal of its interface (ActionInvoked "us",
    // NotificationClosed "uu") as a real server would; waits for it to be sent.
    bool emitNotificationSignal(const QString& name, const QString& signature, const QList<QVariant>& args);
    void freezeNotificationDaemon();
    void thawNotificationDaemon();

    // Active connections of the stand-in. Each call waits for its answer.
    static QString activePath(int n);
    static QString devicePath(int n);
    bool addActiveConnection(int n, const QString& type, const QString& id, unsigned state,
                             const QList<QDBusObjectPath>& devices = {});
    bool addDevice(int n, unsigned deviceType);
    bool setState(int n, unsigned state);
    // setActiveConnections: the manager's list, in this order (each n an active connection).
    bool setActiveConnections(const QList<int>& order);
    bool removeObject(const QString& path);

private:
    bool startMock(QProcess& process, const QString& templateName, const QString& service,
                   const QString& parameters = {});
    void stopMock(QProcess& process, const QString& service);
    bool callOk(const QString& path, const QString& interface, const QString& method, const QList<QVariant>& args);

    TempDir dir_;
    QProcess daemon_;
    QProcess networkManager_;
    QProcess notificationDaemon_;
    QString address_;
    QString connectionName_;
    QDBusConnection bus_{QString()};
};

}  // namespace linovex::testing
