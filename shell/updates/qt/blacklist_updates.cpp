/*
 * Wires the hourly blocked-list update to the main window. The constructor builds the
 * BlacklistUpdate with this object as its listener, sends clicks of the hidden button to it, and
 * starts a timer whose ticks click that same button. A timed update and a click by hand therefore
 * take one path.
 */
#include "updates/qt/blacklist_updates.h"

#include <QAbstractButton>
#include <QTimer>
#include <string>

namespace tn {

BlacklistUpdates::BlacklistUpdates(BlacklistUpdate::Lists lists, IHttpClient& http, const Settings& settings,
                                   QAbstractButton& button, QObject* parent)
    : QObject(parent), UpdateBlackListButton(button) {
    setObjectName(QStringLiteral("BlacklistUpdates"));
    update_ = std::make_unique<BlacklistUpdate>(lists, http, settings,
                                                static_cast<BlacklistUpdate::Listener&>(*this));
    connect(&UpdateBlackListButton, &QAbstractButton::clicked, this,
            [this] { update_->UpdateBlackListButtonClick(); });

    BlacklistUpdateTimer = new QTimer(this);
    BlacklistUpdateTimer->setObjectName(QStringLiteral("BlacklistUpdateTimer"));
    BlacklistUpdateTimer->setInterval(kInterval);
    connect(BlacklistUpdateTimer, &QTimer::timeout, this, [this] { BlacklistUpdateTimerTimer(); });
    BlacklistUpdateTimer->start();
}

BlacklistUpdates::~BlacklistUpdates() = default;

void BlacklistUpdates::blockedListMerged(std::size_t added) {
    // A merge that added nothing emits no signal, so the page is not redrawn for an unchanged
    // list.
    if (added > 0) Q_EMIT merged();
}

void BlacklistUpdates::BlacklistUpdateTimerTimer() {
    UpdateBlackListButton.click();
}

}  // namespace tn
