#include "websites/qt/request_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <cstdio>

#include "websites/qt/browser_pane.h"

namespace tn {
namespace {

// The rule in force; only ever touched on the GUI thread.
const RequestRule* g_rule = nullptr;

}  // namespace

ShellRequestInterceptor::ShellRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void ShellRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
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
    if (type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        allowed = false;
    } else {
        // Without a rule nothing can be checked: before the main window makes its rule, and while
        // the shell closes (the rule goes with the main window, its browsers a moment later),
        // nothing leaves.
        allowed = g_rule && g_rule->allows(info.requestUrl());
    }
    if (!allowed) info.block(true);
}

void installRequestGuard(QWebEngineProfile* profile) {
    profile->setUrlRequestInterceptor(new ShellRequestInterceptor(profile));
}

RequestRule::RequestRule(const NavigationRule& rule) : rule_(rule) {
    g_rule = this;
}

RequestRule::~RequestRule() {
    if (g_rule == this) g_rule = nullptr;
}

bool RequestRule::allows(const QUrl& url) const {
    return rule_.requestAllowed(UrlForms(url).forms());
}

}  // namespace tn
