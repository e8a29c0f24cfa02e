#pragma once

#include <QObject>
#include <memory>

#include "core/settings.h"
#include "updates/blacklist_update.h"

class QAbstractButton;
class QTimer;

namespace tn {

// The hourly blocked-list update of the main window: owns `BlacklistUpdateTimer` (one hour, running
// from construction for the life of this object), whose every tick clicks `UpdateBlackListButton`,
// the hidden button beside the blocked list on the "Web Filtering" page; a click of that button runs
// the update (BlacklistUpdate). After a merge that added entries, merged() lets the page show them.
class BlacklistUpdates final : public QObject, private BlacklistUpdate::Listener {
    Q_OBJECT
public:
    static constexpr int kInterval = 3600000;  // ms

    // settings: the settings list, whose line 10 is read at every update; button: the hidden
    // `UpdateBlackListButton`, which must outlive this object. Everything else as for BlacklistUpdate.
    BlacklistUpdates(BlacklistUpdate::Lists lists, IHttpClient& http, const Settings& settings,
                     QAbstractButton& button, QObject* parent = nullptr);
    ~BlacklistUpdates() override;

    // A tick of the timer: clicks the button.
    void BlacklistUpdateTimerTimer();

    QTimer* timer() const { return BlacklistUpdateTimer; }
    const BlacklistUpdate& update() const { return *update_; }

Q_SIGNALS:
    // An update added entries to the blocked list.
    void merged();

private:
    void blockedListMerged(std::size_t added) override;

    std::unique_ptr<BlacklistUpdate> update_;
    QAbstractButton& UpdateBlackListButton;
    QTimer* BlacklistUpdateTimer = nullptr;
};

}  // namespace tn
