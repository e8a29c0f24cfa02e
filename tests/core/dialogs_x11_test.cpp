// The shell's boxes under openbox's default configuration: a window manager's minimise request
// (the one its keys and menus send) never leaves a box iconified, modal or not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "access/qt/password_check.h"
#include "core/qt/dialogs.h"
#include "core/settings.h"
#include "support/qt_support.h"
#include "support/x_input.h"
#include "support/x_server.h"
#include "timer/qt/times_up.h"

// Xlib last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace tn {
namespace {

using namespace std::chrono_literals;

// Counts the moments a window of the application became minimised.
class MinimisedCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isMinimized())
            ++count;
        return false;
    }
};

class BoxesX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt binds itself to one display for the life of the process; ctest runs each test alone.
        if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
        server_ = std::make_unique<test::XServer>(test::XServer::Options{.window_manager = true});
        ASSERT_TRUE(server_->ok());
        qputenv("DISPLAY", server_->display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        test::qtApp();
        x_ = std::make_unique<test::XConnection>(server_->display());
        ASSERT_TRUE(x_->ok());
        qApp->installEventFilter(&minimised_);
        keep_ = std::make_unique<KeepBoxesShown>();
    }

    // Whether the server shows the window (it and its frame mapped).
    bool viewable(QWidget* w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(x_->get(), w->winId(), &a) != 0 && a.map_state == IsViewable;
    }

    // Waits until the box is on the screen, sends the window manager's minimise request, and reports
    // whether the box was minimised and then came back on its own, within the time allowed.
    // Runs from inside a modal loop as well as from the test's own.
    bool minimiseAndSeeItBack(QWidget* box) {
        const auto on_screen = [&] {
            QApplication::processEvents();
            return box->isVisible() && !box->isMinimized() && viewable(box);
        };
        if (!test::eventually(on_screen)) return false;
        const int before = minimised_.count;
        // Asked again each second: a window manager still taking the new window over may drop the
        // first request (seen on a loaded machine).
        bool minimised = false;
        for (int attempt = 0; attempt < 10 && !minimised; ++attempt) {
            x_->iconify(box->winId());
            minimised = test::eventually(
                [&] {
                    QApplication::processEvents();
                    return minimised_.count > before;
                },
                1s);
        }
        return minimised && test::eventually(on_screen, 5s);
    }

    std::unique_ptr<test::XServer> server_;
    std::unique_ptr<test::XConnection> x_;
    MinimisedCounter minimised_;
    std::unique_ptr<KeepBoxesShown> keep_;
};

TEST_F(BoxesX11Test, AModalMessageBoxComesBackAndStillAnswers) {
    QtDialogs dialogs;
    bool came_back = false;
    bool checked = false;
    // The box runs its own modal loop: the check runs inside it, then answers the box.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!test::eventually([&] {
                QApplication::processEvents();
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box != nullptr;
            })) {
            return;
        }
        came_back = minimiseAndSeeItBack(box);
        checked = true;
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.information(nullptr, QStringLiteral("Site Blocked"));
    ASSERT_TRUE(checked) << "the box never opened";
    EXPECT_TRUE(came_back);
}

TEST_F(BoxesX11Test, TheTimeUpBoxAndThePasswordPromptComeBack) {
    TTimesUp times_up;
    keep_->keep(&times_up);
    Settings settings;
    QtDialogs dialogs;
    TPasswordCheck prompt(settings, dialogs, [] { return false; });

    const std::vector<std::pair<const char*, std::function<QWidget*()>>> boxes = {
        {"time is up",
         [&] {
             times_up.showTimesUp();
             return static_cast<QWidget*>(&times_up);
         }},
        {"password prompt",
         [&] {
             prompt.openNonModal();
             return static_cast<QWidget*>(&prompt);
         }},
    };
    for (const auto& [what, open] : boxes) {
        QWidget* box = open();
        EXPECT_TRUE(minimiseAndSeeItBack(box)) << what;
        box->hide();
    }
}

}  // namespace
}  // namespace tn
