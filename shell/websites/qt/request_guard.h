#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include "websites/navigation_rule.h"

class QWebEngineProfile;

namespace tn {

// The last word on every request of every browser of the shell, taken before the request leaves:
// pages, frames, pictures, scripts, style sheets, fetch and XHR, prefetches and preloads (a "Link:"
// header's too), WebSockets, beacons, event streams, worker scripts, downloads.
//
// A navigation is first put to its page's filter (ShellWebPage::acceptNavigationRequest), which
// shows the refusal ("Content Blocked!", "Site Blocked"); what the filter lets through meets the
// same rule here and passes. Everything else a page asks for meets only this check, and a refused
// request simply fails: the engine answers it with an error and nothing reaches the server. One gap
// is the engine's: a sub-resource's redirect target is requested before the guard is asked about it
// (Qt WebEngine 6.4 follows the redirect, then intercepts), so that request may leave, but its
// answer is refused and never reaches the page.
//
// The rule: a service worker's script is always refused, since a service worker answers later
// requests of its site itself and would hand out pages the blocked list refuses without any request
// being checked; every other request is decided by NavigationRule::requestAllowed (a local file
// passes only inside the data directory, and no address may contain a blocked entry).
//
// Threads: Qt WebEngine 6.4 calls interceptRequest on the application's main (GUI) thread, the one
// that edits the blocked list, so the check reads the list and its index without a lock
// (request_guard_qt_test checks the thread on real requests). Should a later engine call it from
// another thread, the request is refused rather than read the list unguarded.
//
// With no rule every request is refused, pages included: before the main window has made its rule,
// and during and after the close sequence, when the rule is gone but the browsers may still ask.
class ShellRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit ShellRequestInterceptor(QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The rule requests are decided by from now on (null: none); it must stay alive while set.
    void setRule(const NavigationRule* rule) { rule_ = rule; }
    const NavigationRule* rule() const { return rule_; }

private:
    const NavigationRule* rule_ = nullptr;  // only ever touched on the GUI thread
};

// Puts a ShellRequestInterceptor on profile (once, at the profile's creation); the profile owns it.
void installRequestGuard(QWebEngineProfile* profile);
// The interceptor installRequestGuard put on profile, or null.
ShellRequestInterceptor* requestGuardOf(const QWebEngineProfile* profile);

// Puts rule (the data directory and the blocked list) in force on the request guards of the shell's
// two profiles (shellWebProfile, activitiesWebProfile) while this object lives; the rule must outlive
// it. The shell's main window holds one. A newer one replaces an older one; destroying a replaced one
// changes nothing. Needs the application object (the profiles are made on first use).
class RequestRule {
public:
    explicit RequestRule(const NavigationRule& rule);
    ~RequestRule();
    RequestRule(const RequestRule&) = delete;
    RequestRule& operator=(const RequestRule&) = delete;

private:
    const NavigationRule& rule_;
};

}  // namespace tn
