#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "core/qt/dialogs.h"
#include "websites/navigation_rule.h"

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace tn {

class ShellWebPage;

// The pop-up window: a small borderless window with its own browser, where the browser pane's
// pages open new windows while pop-ups are allowed. Its navigations pass the same block list; a
// refusal is reported with a "Site Blocked" notice: one box at a time that neither waits nor takes
// the keyboard, however often pages are refused. Like the pane, it shows no context menu.
class TPopUpForm final : public QWidget {
    Q_OBJECT
public:
    // rule decides every navigation and must outlive the window.
    TPopUpForm(const std::string& data_dir, const NavigationRule& rule, QWidget* parent = nullptr);

    // Shows the window with a fresh page in place of the previous one, and returns that page.
    ShellWebPage* openForNewWindow();
    // Takes a new window a page asked for into the window (see the definition), unless the window's
    // filter refuses its address, the browsers are held, or a window of the shell waits for an answer
    // (the pop-up window would come up over it).
    void openForNewWindow(QWebEngineNewWindowRequest& request);
    // The "Site Blocked" notice.
    const Notice& blockedNotice() const { return blocked_notice_; }

    void SpTBXButton1Click();  // "X": clear and hide
    void SpTBXButton2Click();  // "|-|": maximise or restore

    QWebEngineView* PopUpBrowser = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Whether rule_ lets url be opened; a refusal shows the notice.
    bool allow(const QUrl& url);
    void showBlocked();
    void clear();
    ShellWebPage* newPage();

    std::string data_dir_;
    const NavigationRule& rule_;
    Notice blocked_notice_{QStringLiteral("Site Blocked")};
    ShellWebPage* page_ = nullptr;
};

}  // namespace tn
