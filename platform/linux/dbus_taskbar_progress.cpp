/*
 * Turns a position and maximum into a fraction from 0 to 1 and sends it, with a visibility flag,
 * as a D-Bus Update signal that carries this process's object path and the desktop-file URI.
 * setVisible always sends. setMaximum and setPosition go through sendIfMoved, which sends only
 * while visible and only when the value has moved enough or has just reached an end. send stores
 * its value in sent_ before it checks the bus, so updates are still throttled when no bus is
 * connected.
 */
#include "platform/linux/dbus_taskbar_progress.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace tn {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kPathPrefix = "/com/canonical/unity/launcherentry/";

}  // namespace

DBusTaskbarProgress::DBusTaskbarProgress(const std::string& desktop_file)
    : path_(QString::fromLatin1(kPathPrefix) + QString::number(::getpid())),
      uri_(QStringLiteral("application://") + QString::fromStdString(desktop_file)) {}

DBusTaskbarProgress::DBusTaskbarProgress(const std::string& desktop_file, QDBusConnection bus)
    : DBusTaskbarProgress(desktop_file) {
    bus_ = std::move(bus);
}

DBusTaskbarProgress::~DBusTaskbarProgress() {
    if (visible_) setVisible(false);
}

void DBusTaskbarProgress::setVisible(bool visible) {
    visible_ = visible;
    send();
}

void DBusTaskbarProgress::setMaximum(std::int64_t maximum) {
    maximum_ = maximum;
    sendIfMoved();
}

void DBusTaskbarProgress::setPosition(std::int64_t position) {
    position_ = position;
    sendIfMoved();
}

// For example, position 750 over maximum 1000 gives 0.75, and a position past the maximum is
// clamped to 1.0.
double DBusTaskbarProgress::progress() const {
    if (maximum_ <= 0) return 0.0;
    return std::clamp(static_cast<double>(position_) / static_cast<double>(maximum_), 0.0, 1.0);
}

void DBusTaskbarProgress::sendIfMoved() {
    if (!visible_) return;
    const double value = progress();
    // The ends are always shown exactly: a finished download must not stay at 99.9%.
    const bool at_end = (value == 0.0 || value == 1.0) && value != sent_;
    // A move from 0.5000 to 0.5004 sends nothing, but a first arrival at 1.0 always sends.
    if (std::abs(value - sent_) < 0.001 && !at_end) return;
    send();
}

void DBusTaskbarProgress::send() {
    const double value = progress();
    sent_ = value;
    // The session bus is looked up once, at the first signal, and the stored connection is reused
    // after that.
    if (!bus_) bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), value);
    properties.insert(QStringLiteral("progress-visible"), visible_);
    signal << uri_ << properties;
    bus_->send(signal);
}

}  // namespace tn
