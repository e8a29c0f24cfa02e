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
    } else if (g_rule) {
        allowed = g_rule->allows(info.requestUrl());
    } else {
        allowed = !isFile(info.requestUrl()) || isPageLoad(type);
    }
    if (!allowed) info.block(true);
}

void installRequestGuard(QWebEngineProfile* profile) {
    profile->setUrlRequestInterceptor(new ShellRequestInterceptor(profile));
}

RequestRule::RequestRule(const std::string& data_dir, std::function<bool(std::string_view)> blocked)
    : policy_(data_dir), blocked_(std::move(blocked)) {
    g_rule = this;
}

RequestRule::~RequestRule() {
    if (g_rule == this) g_rule = nullptr;
}

bool RequestRule::allows(const QUrl& url) const {
    return requestAllowed(policy_, url, blocked_);
}

bool requestAllowed(const AddressPolicy& policy, const QUrl& url,
                    const std::function<bool(std::string_view)>& blocked) {
    if (isFile(url)) {
        const QByteArray text = url.toEncoded();
        if (!policy.allows(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
            return false;
        }
    }
    return !urlBlocked(url, blocked);
}

}  // namespace tn
