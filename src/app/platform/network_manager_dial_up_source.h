#pragma once
// NetworkManagerDialUpSource: the dial-up connections NetworkManager keeps, read over D-Bus
// without ever making the caller wait: connections() answers from the last listing, and the
// listing is renewed in the background when NetworkManager announces a change (and, as a
// safety net, when the last listing has grown old).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "app/runtime/ports.h"

class QDBusMessage;
class QDBusServiceWatcher;

namespace linovex {

class NetworkManagerDialUpSource final : public QObject, public DialUpSource {
    Q_OBJECT

public:
    struct Options {
        // callTimeout: how long one D-Bus call may stay unanswered before it counts as failed.
        std::chrono::milliseconds callTimeout{1000};
        // pollInterval: a listing older than this is renewed when connections() is asked,
        // in case a change notice was missed.
        std::chrono::milliseconds pollInterval{5000};
    };

    // Listens on bus (the system bus in the monitor, a private one in tests) and starts the
    // first listing at once.
    explicit NetworkManagerDialUpSource(const QDBusConnection& bus);
    NetworkManagerDialUpSource(const QDBusConnection& bus, Options options);
    ~NetworkManagerDialUpSource() override;

    // connections: the last listing, in NetworkManager's order, of the active connections of a
    // dial-up kind; nullopt before the first answer and when the last listing failed (no bus,
    // no NetworkManager, no answer in time, a malformed answer). Never waits.
    std::optional<std::vector<DialUpConnection>> connections() override;

    // serviceAbsent: the last listing found no NetworkManager on the bus, or there is no bus.
    bool serviceAbsent() const { return absent_; }

    // refresh: starts a new listing now; while one is running, another follows it.
    void refresh();

Q_SIGNALS:
    // listed: a listing ended (successfully or not); connections() now answers from it.
    void listed();

private Q_SLOTS:
    // onChangeNotice: a change NetworkManager announced; a listing follows when it concerns
    // the active connections.
    void onChangeNotice(const QDBusMessage& message);

private:
    struct Listing;

    void onActiveConnections(const QDBusMessage& reply);
    void onConnectionProperties(const std::shared_ptr<Listing>& listing, std::size_t index, const QDBusMessage& reply);
    void askDeviceTypes(const std::shared_ptr<Listing>& listing);
    void finish(const std::shared_ptr<Listing>& listing);
    void fail(bool absent);
    void publish(std::optional<std::vector<DialUpConnection>> result, bool absent);
    // call: asks NetworkManager (never starting it) with the time-out; done gets the reply
    // or the error.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);

    QDBusConnection bus_;
    Options options_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::optional<std::vector<DialUpConnection>> last_;
    bool absent_ = false;
    bool running_ = false;
    bool again_ = false;
    std::chrono::steady_clock::time_point listedAt_{};
    // DeviceType by device object path: a device keeps its type for its whole life.
    std::map<QString, unsigned> deviceTypes_;
};

}  // namespace linovex
