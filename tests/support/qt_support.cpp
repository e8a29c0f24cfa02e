/*
 * Gives tests their one QApplication, and a callback run once a window shows.
 */
#include "support/qt_support.h"

#include <QTimer>
#include <QWidget>

#include "websites/qt/web_engine.h"

namespace tn::test {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "tumblenest-tests";
    static char* argv[] = {name, nullptr};
    // Built on the first call and never deleted; argc and argv are static because QApplication
    // keeps referring to them.
    static QApplication* app = [] {
        prepareWebEngineProcess();
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace tn::test

namespace tn::test {

void whenShown(QWidget* window, std::function<void()> act) {
    auto* poll = new QTimer(window);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, act = std::move(act)] {
        if (!window->isVisible()) return;
        // Stopped before act runs, so an act that spins the event loop cannot trigger it again.
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}

}  // namespace tn::test
