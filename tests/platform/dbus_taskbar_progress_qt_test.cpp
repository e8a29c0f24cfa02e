// The task-bar progress on a real D-Bus: the test starts a private session bus (dbus-daemon) and
// listens there, on a connection of its own, for the signals a dock would receive.
#include "platform/linux/dbus_taskbar_progress.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "support/qt_support.h"

namespace tn {
namespace {

// What one "Update" signal carried.
struct Update {
    QString path;
    QString uri;
    double progress = -1;
    bool visible = false;
    int properties = 0;  // how many the dictionary held
};

}  // namespace

// Receives the launcher-entry signals on the listening connection.
class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    std::vector<Update> updates;

public Q_SLOTS:
    void onUpdate(const QDBusMessage& message) {
        Update u;
        u.path = message.path();
        const QList<QVariant> args = message.arguments();
        if (args.size() == 2) {
            u.uri = args[0].toString();
            const QVariantMap props = qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>());
            u.progress = props.value(QStringLiteral("progress"), -1.0).toDouble();
            u.visible = props.value(QStringLiteral("progress-visible")).toBool();
            u.properties = static_cast<int>(props.size());
        }
        updates.push_back(u);
    }
};

namespace {

class DBusTaskbarProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon (package dbus) is needed";
        QByteArray address;
        while (!address.contains('\n') && daemon_.waitForReadyRead(5000))
            address += daemon_.readAllStandardOutput();
        address = address.trimmed();
        ASSERT_FALSE(address.isEmpty());
        bus_address_ = QString::fromUtf8(address);

        listener_bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_address_, QStringLiteral("tn-test-listener")));
        ASSERT_TRUE(listener_bus_->isConnected());
        ASSERT_TRUE(
            listener_bus_->connect(QString(), path(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), &listener_, SLOT(onUpdate(QDBusMessage))));
        // A round trip: the match rule has reached the bus before anything is sent.
        listener_bus_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        sender_bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_address_, QStringLiteral("tn-test-sender")));
        ASSERT_TRUE(sender_bus_->isConnected());
    }

    void TearDown() override {
        listener_bus_.reset();
        sender_bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tn-test-listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tn-test-sender"));
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }

    static QString path() {
        return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(::getpid());
    }

    // Waits for the signals sent so far to arrive: a round trip of the sender's own ends after them,
    // and then the listener's queue is emptied.
    const std::vector<Update>& received(std::size_t at_least) {
        const QDeadlineTimer deadline(5000);
        while (listener_.updates.size() < at_least && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Anything sent beyond what was expected would also have arrived by now.
        sender_bus_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        const QDeadlineTimer grace(200);
        while (!grace.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return listener_.updates;
    }

    QProcess daemon_;
    QString bus_address_;
    std::unique_ptr<QDBusConnection> listener_bus_;
    std::unique_ptr<QDBusConnection> sender_bus_;
    LauncherEntryListener listener_;
};

TEST_F(DBusTaskbarProgressTest, SignalsCarryTheApplicationAndItsProgress) {
    {
        DBusTaskbarProgress progress("tumblenest.desktop", *sender_bus_);
        EXPECT_EQ(progress.objectPath(), path());
        EXPECT_EQ(progress.applicationUri(), QStringLiteral("application://tumblenest.desktop"));
        progress.setMaximum(200);  // hidden: nothing to show yet
        progress.setPosition(20);
        progress.setVisible(true);   // 0.1
        progress.setPosition(50);    // 0.25
        progress.setPosition(50);    // no change: no signal
        progress.setMaximum(100);    // 0.5
        progress.setPosition(500);   // past the maximum: full
        progress.setPosition(-5);    // below zero: empty
        progress.setVisible(false);  // 0, hidden
        progress.setPosition(70);    // hidden: nothing
        progress.setVisible(true);   // 0.7 at once
    }                                // gone while shown: the dock is told to hide it

    const std::vector<Update>& got = received(8);
    const std::vector<std::pair<double, bool>> expected = {{0.1, true}, {0.25, true}, {0.5, true},
                                                           {1.0, true}, {0.0, true},  {0.0, false},
                                                           {0.7, true}, {0.7, false}};
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].path, path());
        EXPECT_EQ(got[i].uri, QStringLiteral("application://tumblenest.desktop"));
        EXPECT_EQ(got[i].properties, 2);
        EXPECT_DOUBLE_EQ(got[i].progress, expected[i].first);
        EXPECT_EQ(got[i].visible, expected[i].second);
    }
}

TEST_F(DBusTaskbarProgressTest, ManySmallStepsOfALargeDownloadSendAboutAThousandSignals) {
    DBusTaskbarProgress progress("tumblenest.desktop", *sender_bus_);
    progress.setMaximum(0);
    progress.setVisible(true);  // maximum 0: progress 0, no division
    progress.setPosition(10);
    progress.setMaximum(1 << 20);  // 10 bytes of a mebibyte: still 0.0 to a thousandth
    for (std::int64_t at = 0; at <= (1 << 20); at += 64)
        progress.setPosition(at);
    const std::vector<Update>& got = received(900);
    // 16,384 positions: 0 at switching on, then about one per thousandth, and the end exactly.
    EXPECT_GE(got.size(), 900u);
    EXPECT_LE(got.size(), 1002u);
    EXPECT_DOUBLE_EQ(got.front().progress, 0.0);
    EXPECT_DOUBLE_EQ(got.back().progress, 1.0);
    for (std::size_t i = 1; i < got.size(); ++i)
        ASSERT_GT(got[i].progress, got[i - 1].progress);
}

// The shell's own way: the session bus named by the environment, connected at the first signal.
TEST_F(DBusTaskbarProgressTest, TheShellsIndicatorUsesTheSessionBus) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.toUtf8());
    {
        DBusTaskbarProgress progress("tumblenest.desktop");
        progress.setMaximum(4);
        progress.setPosition(1);
        progress.setVisible(true);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    const std::vector<Update>& got = received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].progress, 0.25);
    EXPECT_TRUE(got[0].visible);
    EXPECT_FALSE(got[1].visible);
}

TEST_F(DBusTaskbarProgressTest, WithoutABusNothingIsSentAndNothingFails) {
    DBusTaskbarProgress progress("tumblenest.desktop", QDBusConnection(QStringLiteral("tn-no-such-bus")));
    progress.setVisible(true);
    progress.setMaximum(10);
    progress.setPosition(5);
    progress.setVisible(false);
    EXPECT_TRUE(received(0).empty());
}

}  // namespace
}  // namespace tn

#include "dbus_taskbar_progress_qt_test.moc"
