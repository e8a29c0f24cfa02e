#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system.h"

namespace tn {

// The task-bar progress indicator on Linux docks and panels: the "com.canonical.Unity.LauncherEntry"
// D-Bus signal "Update" (application URI "application://<desktop file>", then a dictionary of
// properties), sent on the object path "/com/canonical/unity/launcherentry/<process id>". Each signal
// carries "progress" (the position over the maximum, a double clamped to 0..1; 0 while the maximum is
// 0 or less) and "progress-visible" (a boolean).
//
// A dock draws the bar on the launcher of the program whose desktop file the URI names. Signals are
// sent when the display is switched on or off, and while it is on whenever the progress moves by a
// thousandth or more from the last one sent, or reaches 0 or 1, so a download's many position
// changes do not flood the bus. Without a bus
// (no session, or it went away) nothing is sent and nothing is reported: the indicator is decoration.
// The display is switched off when the object goes.
class DBusTaskbarProgress final : public ITaskbarProgress {
public:
    // desktop_file: the file name of the application's desktop entry, e.g. "tumblenest.desktop". The
    // session bus is connected at the first signal, so a shell that never shows progress never does.
    explicit DBusTaskbarProgress(const std::string& desktop_file);
    // The same on the given connection (tests use a private bus).
    DBusTaskbarProgress(const std::string& desktop_file, QDBusConnection bus);
    ~DBusTaskbarProgress() override;
    DBusTaskbarProgress(const DBusTaskbarProgress&) = delete;
    DBusTaskbarProgress& operator=(const DBusTaskbarProgress&) = delete;

    void setVisible(bool visible) override;
    void setMaximum(std::int64_t maximum) override;
    void setPosition(std::int64_t position) override;

    // The object path and application URI the signals carry.
    const QString& objectPath() const { return path_; }
    const QString& applicationUri() const { return uri_; }

private:
    double progress() const;
    void sendIfMoved();
    void send();

    std::optional<QDBusConnection> bus_;  // none until the first signal when on the session bus
    QString path_;
    QString uri_;
    bool visible_ = false;
    std::int64_t maximum_ = 0;
    std::int64_t position_ = 0;
    double sent_ = 0.0;  // the progress of the last signal sent
};

}  // namespace tn
