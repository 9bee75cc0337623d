#include "app/platform/dbus_call.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

#include <utility>

namespace linovex {

void callAsync(const QDBusConnection& bus, const QDBusMessage& message, std::chrono::milliseconds timeout,
               QObject* owner, std::function<void(const QDBusMessage& reply)> done) {
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(message, static_cast<int>(timeout.count())), owner);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, owner, [pending, done = std::move(done)]() {
        pending->deleteLater();
        done(pending->reply());
    });
}

}  // namespace linovex
