/*
 * Runs a private dbus-daemon for a test, with python-dbusmock processes on it that play
 * NetworkManager and the notification service. The constructor starts the daemon, reads the
 * address it prints and connects to it; the mocks get the same address through their environment.
 * Tests then shape the mocked objects and emit signals by blocking calls, or freeze a mock by
 * stopping its process. Teardown runs the other way round, mocks first and the bus last, because
 * stopping a mock includes watching its name leave the bus.
 */
#include "private_bus.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTimer>
#include <QVariantMap>

#include <atomic>

namespace {

// MockMethod: a method of an object the stand-in adds (name, in and out signature, code).
struct MockMethod {
    // The order in, out, code is also the order on the wire, so both stream operators must keep
    // it.
    QString name, in, out, code;
};

// beginStructure and endStructure make the four strings one D-Bus struct, (ssss), and a list of
// them a(ssss).
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    arg.beginStructure();
    arg << m.name << m.in << m.out << m.code;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.name >> m.in >> m.out >> m.code;
    arg.endStructure();
    return arg;
}

}  // namespace

// The macro has to stand at global scope and before the first QVariant::fromValue with this type.
Q_DECLARE_METATYPE(MockMethod)

namespace linovex::testing {

namespace {

using namespace std::chrono_literals;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallLimitMs = 5000;

// A bus that knows only its socket: no activation of services, everything allowed.
const char* const kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// sendSignal: to a started stand-in only (pid 0 would be the test's own process group).
void sendSignal(QProcess& p, int number) {
    if (p.processId() > 0) ::kill(static_cast<pid_t>(p.processId()), number);
}

// A mock may still be frozen, and a stopped process does not act on SIGTERM until it is continued,
// hence SIGCONT first. If it has not ended after 5 s it is killed.
void endProcess(QProcess& p) {
    // A process that is not running has pid 0, and kill() with pid 0 would signal the test's own
    // process group.
    if (p.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

// The condition is tested before any waiting, so one that already holds returns at once. It is
// called repeatedly, so it must bear being evaluated more than once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Running an event loop for 10 ms, instead of sleeping, lets D-Bus replies and signals
        // reach the objects of this thread meanwhile.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

PrivateBus::PrivateBus() {
    static std::atomic<int> count{0};
    // QtDBus keeps connections by name, so each bus in the process needs its own: the first is
    // linovex-test-bus-0, the next ends in 1.
    connectionName_ = QStringLiteral("linovex-test-bus-%1").arg(count++);
    const QString config = QString::fromStdString(dir_.write("bus.conf", QString::fromLatin1(kConfig)
                                                                              .arg(QString::fromStdString(dir_.path()))
                                                                              .toStdString()));
    // With --nofork the daemon stays the child that QProcess can end. The socket's name is chosen
    // by the daemon inside the given directory, so the address has to be read from its standard
    // output.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    // A failed start is not reported here. The constructor just returns before bus_ is connected,
    // which is why tests ask ready() first.
    if (!daemon_.waitForStarted(kCallLimitMs)) return;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!daemon_.canReadLine() && std::chrono::steady_clock::now() < deadline) daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) return;
    bus_ = QDBusConnection::connectToBus(address_, connectionName_);
    // QtDBus can only marshal its own types and registered ones; the list needs its own
    // registration besides the element.
    qDBusRegisterMetaType<MockMethod>();
    qDBusRegisterMetaType<QList<MockMethod>>();
}

// The mocks go while bus_ is still connected, since stopMock asks the bus about their names.
PrivateBus::~PrivateBus() {
    stopNetworkManager();
    stopMock(notificationDaemon_, kNotificationService);
    QDBusConnection::disconnectFromBus(connectionName_);
    endProcess(daemon_);
}

// True means that the service name is on the bus, not merely that the process runs; Python still
// has to load the template after the start.
bool PrivateBus::startMock(QProcess& process, const QString& templateName, const QString& service,
                           const QString& parameters) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces any desktop session address inherited from the environment, so that --session leads
    // the mock to the private bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has the dbusmock module.
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                          QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty()) arguments << QStringLiteral("--parameters") << parameters;
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process.waitForStarted(kCallLimitMs)) return false;
    return waitUntil([this, service] { return bus_.interface()->isServiceRegistered(service).value(); });
}

// Waits until the name is gone as well. Otherwise a start right afterwards could find the old
// registration and report success too early.
void PrivateBus::stopMock(QProcess& process, const QString& service) {
    endProcess(process);
    waitUntil([this, service] {
        // The connection is checked first, so a bus that never came up or has died ends the wait
        // immediately.
        return !bus_.isConnected() || !bus_.interface()->isServiceRegistered(service).value();
    });
}

bool PrivateBus::startNetworkManager() {
    return startMock(networkManager_, QStringLiteral("networkmanager"), kService);
}

void PrivateBus::stopNetworkManager() { stopMock(networkManager_, kService); }

// A stopped process keeps its socket and therefore its bus name. Calls to it stay unanswered until
// the thaw, when it works through them.
void PrivateBus::freezeNetworkManager() { sendSignal(networkManager_, SIGSTOP); }
void PrivateBus::thawNetworkManager() { sendSignal(networkManager_, SIGCONT); }

bool PrivateBus::startNotificationDaemon(const QString& capabilities) {
    // "body actions" becomes {"capabilities": "body actions"}. The text is inserted unescaped, so
    // it must hold no quotes or backslashes. When empty, the template's own defaults apply.
    const QString parameters =
        capabilities.isEmpty() ? QString() : QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
    return startMock(notificationDaemon_, QStringLiteral("notification_daemon"), kNotificationService, parameters);
}

// The argument types must fit the signature: "us" takes an unsigned number and then a string.
bool PrivateBus::emitNotificationSignal(const QString& name, const QString& signature, const QList<QVariant>& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kNotificationService, QStringLiteral("/org/freedesktop/Notifications"),
                                                    kMockInterface, QStringLiteral("EmitSignal"));
    QList<QVariant> wrapped;
    for (const QVariant& a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
    m << kNotificationService << name << signature << QVariant::fromValue(wrapped);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallLimitMs);
    // True says that the mock accepted the request. The test's own handlers run later from the
    // event loop, so their effect still has to be waited for.
    return reply.type() == QDBusMessage::ReplyMessage;
}

void PrivateBus::freezeNotificationDaemon() { sendSignal(notificationDaemon_, SIGSTOP); }
void PrivateBus::thawNotificationDaemon() { sendSignal(notificationDaemon_, SIGCONT); }

QString PrivateBus::activePath(int n) {
    return QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/%1").arg(n);
}

QString PrivateBus::devicePath(int n) { return QStringLiteral("/org/freedesktop/NetworkManager/Devices/%1").arg(n); }

// Any answer but a normal reply counts as failure, including none within 5 s; the warning names
// the method.
bool PrivateBus::callOk(const QString& path, const QString& interface, const QString& method,
                        const QList<QVariant>& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
    m.setArguments(args);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

// Only creates the object. The manager's ActiveConnections property is set separately by
// setActiveConnections, using the same numbers n.
bool PrivateBus::addActiveConnection(int n, const QString& type, const QString& id, unsigned state,
                                     const QList<QDBusObjectPath>& devices) {
    const QVariantMap props{{QStringLiteral("Type"), type},
                            {QStringLiteral("Id"), id},
                            {QStringLiteral("State"), QVariant::fromValue(state)},
                            {QStringLiteral("Devices"), QVariant::fromValue(devices)},
                            {QStringLiteral("Vpn"), false}};
    // The method list is empty but must still be typed, so that it goes out as a(ssss) and not as
    // a list of variants.
    return callOk(kManagerPath, kMockInterface, QStringLiteral("AddObject"),
                  {activePath(n), kActiveInterface, props, QVariant::fromValue(QList<MockMethod>{})});
}

bool PrivateBus::addDevice(int n, unsigned deviceType) {
    const QVariantMap props{{QStringLiteral("DeviceType"), QVariant::fromValue(deviceType)},
                            {QStringLiteral("Interface"), QStringLiteral("dev%1").arg(n)}};
    return callOk(kManagerPath, kMockInterface, QStringLiteral("AddObject"),
                  {devicePath(n), kDeviceInterface, props, QVariant::fromValue(QList<MockMethod>{})});
}

bool PrivateBus::setState(int n, unsigned state) {
    // Properties.Set takes its value as a variant, hence the QDBusVariant around the unsigned
    // state.
    return callOk(activePath(n), kPropertiesInterface, QStringLiteral("Set"),
                  {kActiveInterface, QStringLiteral("State"), QVariant::fromValue(QDBusVariant(QVariant::fromValue(state)))});
}

// Replaces the whole list in the given order: {2, 1} puts connection 2 first. An empty order
// clears it, still typed as a list of object paths.
bool PrivateBus::setActiveConnections(const QList<int>& order) {
    QList<QDBusObjectPath> paths;
    for (const int n : order) paths << QDBusObjectPath(activePath(n));
    return callOk(kManagerPath, kPropertiesInterface, QStringLiteral("Set"),
                  {kManagerInterface, QStringLiteral("ActiveConnections"),
                   QVariant::fromValue(QDBusVariant(QVariant::fromValue(paths)))});
}

// Takes a full path, as activePath or devicePath builds it, and leaves the ActiveConnections
// property to the caller.
bool PrivateBus::removeObject(const QString& path) {
    return callOk(kManagerPath, kMockInterface, QStringLiteral("RemoveObject"), {path});
}

}  // namespace linovex::testing
