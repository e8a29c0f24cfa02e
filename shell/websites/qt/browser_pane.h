#pragma once

#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "websites/navigation_rule.h"

class QLabel;
class QPushButton;
class QWebEngineView;

namespace tn {

class ShellWebPage;
class TPopUpForm;

// The browser pane of the "World Wide Web" tab: its tool bar and the filtered browser. Every
// navigation of the pane, frames and redirects included, is refused when the navigation rule refuses
// it (the address is not allowed at all or contains a blocked entry); a refusal lights
// "Content Blocked!" for four seconds.
class BrowserPane final : public QWidget {
    Q_OBJECT
public:
    // rule decides every navigation; settings is the settings list, whose line 14 ("block pop-ups")
    // is read at every new window a page asks for. Both must outlive the pane.
    BrowserPane(const std::string& data_dir, const NavigationRule& rule, const Settings& settings,
                QWidget* parent = nullptr);

    // Where the pane's pages ask for a new window while pop-ups are allowed.
    void setPopUpForm(TPopUpForm* popup) { popup_ = popup; }

    // Opens an address typed as text (a site's link) or the local home page.
    void navigate(const std::string& url);
    void navigateHome();
    // The child leaves the pane (another tab): a page that no longer answers is ended, so that it
    // takes no renderer along that another browser could need.
    void left();

    // Tool bar.
    void ButtonBackClick();
    void ButtonForwardClick();
    void SpTBXButton5Click();  // Refresh
    void SpTBXButton6Click();  // Stop
    void SpTBXButton7Click();  // Home

    QWebEngineView* WebBrowser1 = nullptr;
    QLabel* WebBlockedLabel = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonForward = nullptr;
    QTimer WebBlockedTimer;

private:
    // Lights "Content Blocked!" for a refused navigation of the pane's page.
    void showBlocked();

    std::string data_dir_;
    const Settings& settings_;
    TPopUpForm* popup_ = nullptr;
    ShellWebPage* page_ = nullptr;
    // The renderer ended while the browsers were held: the home page comes back once they are let go.
    bool home_when_let_go_ = false;
};

}  // namespace tn
