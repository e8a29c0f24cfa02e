#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>

class QWebEngineView;

namespace tn::test {

// Runs the event loop until condition holds or timeout passes; returns whether it held. The browser
// engine answers through the event loop, so a test waits with this, never with a plain sleep.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Runs the event loop for a while, for what must not happen (or must have finished) by then.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(500));

// The value of a script run in the view's page; a failed expectation when the page does not answer.
QVariant evaluate(QWebEngineView* view, const QString& script);

// The text a view's page shows, or a null string when the page does not answer in five seconds.
QString bodyText(QWebEngineView* view);

}  // namespace tn::test
