/*
 * Implements the request guard: each profile gets one interceptor as its child, and RequestRule
 * points both profiles' interceptors at a rule for as long as it lives. interceptRequest refuses
 * every request off the main thread, every service worker script, and everything while no rule is
 * set; the rule decides the rest from both forms of the address.
 */
#include "websites/qt/request_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <cstdio>

#include "websites/qt/url_forms.h"
#include "websites/qt/web_engine.h"

namespace tn {

ShellRequestInterceptor::ShellRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void ShellRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // Warns once per process, not once per request.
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
    if (type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        allowed = false;
    } else {
        // Without a rule nothing can be checked: before the main window makes its rule, and while
        // the shell closes (the rule goes with the main window, its browsers a moment later),
        // nothing leaves.
        allowed = rule_ && rule_->requestAllowed(UrlForms(info.requestUrl()).forms());
    }
    if (!allowed) info.block(true);
}

void installRequestGuard(QWebEngineProfile* profile) {
    profile->setUrlRequestInterceptor(new ShellRequestInterceptor(profile));
}

ShellRequestInterceptor* requestGuardOf(const QWebEngineProfile* profile) {
    // The interceptor was made a child of the profile in installRequestGuard, so it is found among
    // its direct children.
    return profile->findChild<ShellRequestInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
}

RequestRule::RequestRule(const NavigationRule& rule) : rule_(rule) {
    // Both profiles got their guard when newShellProfile made them, so requestGuardOf finds one
    // here.
    for (const QWebEngineProfile* profile : {shellWebProfile(), activitiesWebProfile()})
        requestGuardOf(profile)->setRule(&rule_);
}

RequestRule::~RequestRule() {
    for (const QWebEngineProfile* profile : {shellWebProfile(), activitiesWebProfile()}) {
        ShellRequestInterceptor* guard = requestGuardOf(profile);
        // Only a guard still holding this rule is cleared; a newer RequestRule's rule stays in
        // force.
        if (guard->rule() == &rule_) guard->setRule(nullptr);
    }
}

}  // namespace tn
