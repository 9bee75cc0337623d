#pragma once
// callAsync: how the platform services ask D-Bus: never waiting for the answer, with a
// time-out, so a slow or missing service never holds up the user-interface thread.
#include <chrono>
#include <functional>

#include <QDBusConnection>
#include <QDBusMessage>

class QObject;

namespace linovex {

// callAsync: sends message on bus and returns at once. done gets the reply, or the error
// message when the call failed or stayed unanswered for timeout. done runs from the event loop
// of owner's thread, and never once owner is gone (the pending call is owner's child).
void callAsync(const QDBusConnection& bus, const QDBusMessage& message, std::chrono::milliseconds timeout,
               QObject* owner, std::function<void(const QDBusMessage& reply)> done);

}  // namespace linovex
