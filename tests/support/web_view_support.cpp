/*
 * Lets synchronous tests wait on the asynchronous browser engine by running the Qt event loop in
 * 20 ms slices until a condition holds or a deadline passes. evaluate and bodyText each start a
 * script with runJavaScript, then wait through waitFor until the script's callback has set a local
 * flag. settle is waitFor with a condition that never holds, so it always runs for the full time.
 */
#include "support/web_view_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tn::test {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is checked only after each event slice, so even a condition that is
        // already true costs one processEvents call.
        if (condition()) return true;
    }
    return false;
}

void settle(std::chrono::milliseconds time) {
    waitFor([] { return false; }, time);
}

QVariant evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool answered = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        answered = true;
    });
    EXPECT_TRUE(waitFor([&] { return answered; })) << script.toStdString();
    return result;
}

QString bodyText(QWebEngineView* view) {
    QString text;
    bool answered = false;
    view->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                [&](const QVariant& v) {
                                    text = v.toString();
                                    answered = true;
                                });
    waitFor([&] { return answered; }, std::chrono::seconds(5));
    return text;
}

}  // namespace tn::test
