/*
 * Checks every request of a profile's pages on the GUI thread against the RequestRule that is
 * currently alive; each RequestRule makes itself the current rule on construction and clears that
 * on destruction. With no rule alive, file addresses load only as pages or frames.
 */
#include "websites/request_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <cstdio>

#include "websites/browser_pane.h"

namespace tn {
namespace {

// The rule in force; only ever touched on the GUI thread.
const RequestRule* g_rule = nullptr;

bool isFile(const QUrl& url) {
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

bool isPageLoad(QWebEngineUrlRequestInfo::ResourceType type) {
    return type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
           type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
}

}  // namespace

ShellRequestInterceptor::ShellRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void ShellRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // g_rule is touched only on the GUI thread, so a check arriving on another thread refuses
    // everything and prints the message only once.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr,
                         "tumblenest: the browser engine checks requests off the main thread; "
                         "every request is refused\n");
        }
        info.block(true);
        return;
    }
    const auto type = info.resourceType();
    bool allowed;
    // Service workers are refused whatever the rule says.
    if (type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        allowed = false;
    } else if (g_rule) {
        allowed = g_rule->allows(info.requestUrl());
    } else {
        allowed = !isFile(info.requestUrl()) || isPageLoad(type);
    }
    if (!allowed) info.block(true);
}

void installRequestGuard(QWebEngineProfile* profile) {
    // The interceptor is parented to the profile, so the profile owns and deletes it.
    profile->setUrlRequestInterceptor(new ShellRequestInterceptor(profile));
}

RequestRule::RequestRule(const NavigationRule& rule) : rule_(rule) {
    // The most recently constructed rule is the one in force.
    g_rule = this;
}

RequestRule::~RequestRule() {
    // Clears the global only if this rule is still the one in force, so a newer rule survives an
    // older one's destruction.
    if (g_rule == this) g_rule = nullptr;
}

bool RequestRule::allows(const QUrl& url) const {
    return rule_.requestAllowed(UrlForms(url).forms());
}

}  // namespace tn
