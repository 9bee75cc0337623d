#include "app/platform/network_manager_dial_up_source.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/platform/dbus_call.h"
#include "app/platform/windows_1252.h"

namespace linovex {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");

// NMActiveConnectionState.
constexpr unsigned kActivating = 1;
constexpr unsigned kActivated = 2;
constexpr unsigned kDeactivating = 3;
constexpr unsigned kDeactivated = 4;
// NMDeviceType of the point-to-point devices NetworkManager makes for PPP links.
constexpr unsigned kDeviceTypePpp = 23;

// The connection types that dial: DSL, mobile and Bluetooth modems.
constexpr std::array<std::string_view, 5> kDialUpTypes{"pppoe", "gsm", "cdma", "bluetooth", "adsl"};

// Bounds against a malfunctioning or hostile service: a listing longer than this fails
// (as an overflowing enumeration buffer did), only so many devices of a connection are
// looked at, and an entry name is cut to the length a dial-up entry name may have.
constexpr std::size_t kMaxActiveConnections = 256;
constexpr std::size_t kMaxDevicesPerConnection = 8;
constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxCachedDevices = 512;

bool isDialUpType(const QString& type) {
    const QByteArray t = type.toUtf8();
    const std::string_view view(t.constData(), static_cast<std::size_t>(t.size()));
    return std::find(kDialUpTypes.begin(), kDialUpTypes.end(), view) != kDialUpTypes.end();
}

// The service is not there at all, as opposed to there but not answering.
bool meansAbsent(const QDBusMessage& error) {
    // A time-out or a refused request has another error name and so counts as present but failing.
    // A lost bus connection counts as absent.
    const QString name = error.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

QDBusMessage propertiesCall(const QString& path, const QString& method) {
    return QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, method);
}

// objectPaths: an "ao" value, nullopt when the value is anything else.
std::optional<QList<QDBusObjectPath>> objectPaths(const QVariant& value) {
    // Qt hands over such containers still packed as QDBusArgument. The signature is checked before
    // the cast, because a value of another shape could otherwise come out as an empty list and
    // pass for "no connections".
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const auto arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("ao")) return std::nullopt;
    return qdbus_cast<QList<QDBusObjectPath>>(arg);
}

// propertyMap: an "a{sv}" value, nullopt when the value is anything else.
std::optional<QVariantMap> propertyMap(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const auto arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}")) return std::nullopt;
    return qdbus_cast<QVariantMap>(arg);
}

}  // namespace

// One listing in progress: the active connections in NetworkManager's order and what has
// come back about each.
struct NetworkManagerDialUpSource::Listing {
    // Replies may come in any order; each one fills the entry at its own index, which keeps
    // NetworkManager's order. A field whose property is missing or of the wrong type keeps its
    // default.
    struct Entry {
        bool answered = false;
        QString type;
        QString id;
        std::optional<unsigned> state;
        QList<QDBusObjectPath> devices;
    };
    std::vector<Entry> entries;
    // Replies still due in the current round. The connection round uses it first, then the device
    // round sets it again.
    std::size_t outstanding = 0;
};

NetworkManagerDialUpSource::NetworkManagerDialUpSource(const QDBusConnection& bus)
    : NetworkManagerDialUpSource(bus, Options{}) {}

NetworkManagerDialUpSource::NetworkManagerDialUpSource(const QDBusConnection& bus, Options options)
    : bus_(bus), options_(options) {
    if (bus_.isConnected()) {
        // NetworkManager 1.x announces changes through the standard PropertiesChanged;
        // older ones through their own interfaces' PropertiesChanged and StateChanged.
        const char* slot = SLOT(onChangeNotice(QDBusMessage));
        // The empty path matches signals from any object, which is needed because each active
        // connection is an object of its own.
        bus_.connect(kService, QString(), kPropertiesInterface, kPropertiesChanged, this, slot);
        bus_.connect(kService, kManagerPath, kManagerInterface, kPropertiesChanged, this, slot);
        bus_.connect(kService, QString(), kActiveInterface, kPropertiesChanged, this, slot);
        bus_.connect(kService, QString(), kActiveInterface, QStringLiteral("StateChanged"), this, slot);
        // NetworkManager starting, restarting or ending.
        watcher_ = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkManagerDialUpSource::refresh);
    }
    // On a disconnected bus this fails within the call, so the constructor returns with absence
    // already recorded; otherwise the result arrives later through the event loop.
    refresh();
}

NetworkManagerDialUpSource::~NetworkManagerDialUpSource() = default;

std::optional<std::vector<DialUpConnection>> NetworkManagerDialUpSource::connections() {
    // Polling backs up the change signals and depends on callers asking again. With a pollInterval
    // of 5 seconds and a list 6 seconds old, this starts a new listing and, on a connected bus,
    // still returns the old list. The steady clock keeps changes of the wall clock out of the age.
    if (!running_ && std::chrono::steady_clock::now() - listedAt_ >= options_.pollInterval) refresh();
    return last_;
}

void NetworkManagerDialUpSource::refresh() {
    if (running_) {
        // The running listing may already have read what has just changed, so one more must
        // follow. Three requests during a listing still lead to a single extra one.
        again_ = true;
        return;
    }
    running_ = true;
    if (!bus_.isConnected()) {
        fail(true);
        return;
    }
    QDBusMessage get = propertiesCall(kManagerPath, QStringLiteral("Get"));
    get << kManagerInterface << QStringLiteral("ActiveConnections");
    call(get, [this](const QDBusMessage& reply) { onActiveConnections(reply); });
}

void NetworkManagerDialUpSource::call(const QDBusMessage& message,
                                      std::function<void(const QDBusMessage&)> done) {
    QDBusMessage m = message;
    // Watch NetworkManager, never start it.
    m.setAutoStartService(false);
    callAsync(bus_, m, options_.callTimeout, this, std::move(done));
}

void NetworkManagerDialUpSource::onActiveConnections(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The distinction matters to PreferredDialUpSource, which turns to the ppp interfaces only
        // when the service is absent, not when it merely failed to answer.
        fail(meansAbsent(reply));
        return;
    }
    const QList<QVariant> args = reply.arguments();
    // Properties.Get answers with exactly one value wrapped in a variant; any other shape fails
    // the listing.
    if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<QDBusVariant>()) {
        fail(false);
        return;
    }
    const auto paths = objectPaths(args[0].value<QDBusVariant>().variant());
    // 256 connections still pass, 257 fail the whole listing rather than being cut to a partial
    // one.
    if (!paths || static_cast<std::size_t>(paths->size()) > kMaxActiveConnections) {
        fail(false);
        return;
    }
    auto listing = std::make_shared<Listing>();
    listing->entries.resize(static_cast<std::size_t>(paths->size()));
    // Entries and count are complete before the first request goes out, so the replies find valid
    // indexes and the countdown cannot reach zero early.
    listing->outstanding = listing->entries.size();
    // With no request sent no reply would ever end the listing. It publishes an empty list, which
    // means "nothing active", unlike the nullopt of a failure.
    if (listing->outstanding == 0) {
        finish(listing);
        return;
    }
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
        QDBusMessage getAll = propertiesCall((*paths)[static_cast<qsizetype>(i)].path(), QStringLiteral("GetAll"));
        getAll << kActiveInterface;
        call(getAll, [this, listing, i](const QDBusMessage& r) { onConnectionProperties(listing, i, r); });
    }
}

void NetworkManagerDialUpSource::onConnectionProperties(const std::shared_ptr<Listing>& listing, std::size_t index,
                                                        const QDBusMessage& reply) {
    // A connection that cannot be asked about is skipped; it may have ended meanwhile.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        if (const auto props = propertyMap(reply.arguments()[0])) {
            Listing::Entry& e = listing->entries[index];
            e.answered = true;
            const QVariant type = props->value(QStringLiteral("Type"));
            // Types are checked rather than converted: a QVariant holding a number would also give
            // a string.
            if (type.metaType() == QMetaType::fromType<QString>()) e.type = type.toString();
            const QVariant id = props->value(QStringLiteral("Id"));
            if (id.metaType() == QMetaType::fromType<QString>()) e.id = id.toString();
            const QVariant state = props->value(QStringLiteral("State"));
            if (state.metaType() == QMetaType::fromType<uint>()) e.state = state.toUInt();
            // A missing Devices property yields an invalid value, which objectPaths turns into
            // nullopt, leaving the list empty.
            if (const auto devices = objectPaths(props->value(QStringLiteral("Devices")))) {
                e.devices = devices->mid(0, static_cast<qsizetype>(kMaxDevicesPerConnection));
            }
        }
    }
    // Counts failed replies too: with three connections and one error the count still goes 3, 2,
    // 1, 0. Only the last reply moves on to the device types.
    if (--listing->outstanding == 0) askDeviceTypes(listing);
}

void NetworkManagerDialUpSource::askDeviceTypes(const std::shared_ptr<Listing>& listing) {
    // Only a connection of another type that is coming up or up can still be a dial-up one
    // by its PPP device; a device's type is asked once.
    QStringList unknown;
    for (const Listing::Entry& e : listing->entries) {
        // No request is spent where the answer is not needed: a dial-up type qualifies by itself,
        // and finish drops a connection in state 3 or 4 whatever its device.
        if (!e.answered || isDialUpType(e.type) || !e.state || (*e.state != kActivating && *e.state != kActivated)) {
            continue;
        }
        for (const QDBusObjectPath& d : e.devices) {
            // Two connections sharing a device lead to one request.
            if (!deviceTypes_.count(d.path()) && !unknown.contains(d.path())) unknown << d.path();
        }
    }
    if (unknown.isEmpty()) {
        finish(listing);
        return;
    }
    if (deviceTypes_.size() + static_cast<std::size_t>(unknown.size()) > kMaxCachedDevices) deviceTypes_.clear();
    listing->outstanding = static_cast<std::size_t>(unknown.size());
    for (const QString& path : unknown) {
        QDBusMessage get = propertiesCall(path, QStringLiteral("Get"));
        get << kDeviceInterface << QStringLiteral("DeviceType");
        call(get, [this, listing, path](const QDBusMessage& reply) {
            const QList<QVariant> args = reply.arguments();
            if (reply.type() == QDBusMessage::ReplyMessage && args.size() == 1 &&
                args[0].metaType() == QMetaType::fromType<QDBusVariant>()) {
                const QVariant type = args[0].value<QDBusVariant>().variant();
                // A failed answer stores nothing, so the device does not count as PPP in this
                // listing and a later listing can ask again.
                if (type.metaType() == QMetaType::fromType<uint>()) deviceTypes_[path] = type.toUInt();
            }
            if (--listing->outstanding == 0) finish(listing);
        });
    }
}

void NetworkManagerDialUpSource::finish(const std::shared_ptr<Listing>& listing) {
    std::vector<DialUpConnection> result;
    for (const Listing::Entry& e : listing->entries) {
        if (!e.answered) continue;
        // Lets in a connection whose own type is not in kDialUpTypes when one of its devices has
        // type 23. Devices of unknown type do not count.
        const bool pppDevice = std::any_of(e.devices.begin(), e.devices.end(), [this](const QDBusObjectPath& d) {
            const auto it = deviceTypes_.find(d.path());
            return it != deviceTypes_.end() && it->second == kDeviceTypePpp;
        });
        if (!isDialUpType(e.type) && !pppDevice) continue;
        DialUpConnection c;
        c.name = toWindows1252(e.id, kMaxNameBytes);
        // A dial-up connection without a readable state stays in the list as Unknown, as does one
        // with a number outside 1 to 4, so that it does not vanish.
        if (!e.state) {
            c.state = DialUpConnection::State::Unknown;
        } else if (*e.state == kActivating) {
            c.state = DialUpConnection::State::Activating;
        } else if (*e.state == kActivated) {
            c.state = DialUpConnection::State::Activated;
        } else if (*e.state == kDeactivating || *e.state == kDeactivated) {
            continue;  // hanging up: no longer dialling or online
        } else {
            c.state = DialUpConnection::State::Unknown;
        }
        result.push_back(std::move(c));
    }
    publish(std::move(result), false);
}

// nullopt tells callers that the state could not be found out, as opposed to an empty list.
void NetworkManagerDialUpSource::fail(bool absent) { publish(std::nullopt, absent); }

void NetworkManagerDialUpSource::publish(std::optional<std::vector<DialUpConnection>> result, bool absent) {
    // Result, time and running_ are all settled before listed is emitted, so a slot that calls
    // connections or refresh meets a finished listing.
    last_ = std::move(result);
    absent_ = absent;
    listedAt_ = std::chrono::steady_clock::now();
    running_ = false;
    Q_EMIT listed();
    if (again_) {
        // Cleared before refresh, because on a disconnected bus refresh comes straight back into
        // publish, and a flag still set would make the two call each other without end.
        again_ = false;
        refresh();
    }
}

void NetworkManagerDialUpSource::onChangeNotice(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    const auto mentionsActiveConnections = [](const QVariant& changed) {
        // Only the map of changed values is searched, so other changes of the manager do not start
        // a listing.
        const auto props = propertyMap(changed);
        return props && props->contains(QStringLiteral("ActiveConnections"));
    };
    bool relevant = false;
    if (message.interface() == kPropertiesInterface) {
        // (interface, changed, invalidated): the manager's list or anything of a connection.
        if (args.size() >= 2 && args[0].metaType() == QMetaType::fromType<QString>()) {
            // The first argument names the interface whose properties changed; the message's own
            // interface is the generic one. A change on a device, for instance, is ignored here.
            const QString iface = args[0].toString();
            relevant = iface == kActiveInterface || (iface == kManagerInterface && mentionsActiveConnections(args[1]));
        }
    } else if (message.interface() == kManagerInterface) {
        // The older signal carries no interface name, so the changed map is the first argument
        // instead of the second.
        relevant = !args.isEmpty() && mentionsActiveConnections(args[0]);
    } else {
        // Either older signal of an active connection counts, whatever its arguments.
        relevant = message.interface() == kActiveInterface;
    }
    // The notice serves only as a trigger: its values are not stored and everything is read again,
    // so the order of notices does not matter.
    if (relevant) refresh();
}

}  // namespace linovex
