#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "model/settings_save.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tn {

// The administration panel `TestPanel`: a full-screen panel over the main window with a row of
// command buttons and a tab control that hosts the settings pages. The pages are widgets of their
// own, added with addPage; the panel knows none of them. Every command of the button row goes to
// the main window through the hooks.
class AdminPanel final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> save;              // "Save Settings"
        std::function<void()> return_to_locked;  // "Return to Tumblenest"
        std::function<void()> exit;              // "Exit Program"
        std::function<void()> minimize;          // "Minimize"
        std::function<void()> help;              // "Help"
        std::function<void()> about;             // the "About" item of the tab strip
    };
    // Writes a page's boxes into the checks the settings save writes.
    using Collect = std::function<void(AdminChecks&)>;

    AdminPanel(QWidget* parent, Hooks hooks);

    // Adds `page` as the last page, before the "About" item; the first page added is the one shown.
    // `collect`, when given, joins checks().
    void addPage(QWidget* page, const QString& caption, Collect collect = {});

    // Places the panel over the whole screen, the button row along its top and the tab control
    // under it (after the application's style is set, which decides the captions' widths).
    void layoutFor(int screen_width, int screen_height);
    // The check boxes, as the settings save writes them: every page's collect in the order added.
    AdminChecks checks() const;

private:
    // The command buttons in one row along the top edge, each wide enough for its caption.
    void placeButtonRow();

    Hooks hooks_;
    std::vector<Collect> collects_;
    int about_tab_ = -1;
    int last_page_ = 0;

    QLabel* AdminBackground = nullptr;
    QPushButton* SaveSettingsButton = nullptr;
    QPushButton* Button12 = nullptr;  // "Return to Tumblenest"
    QPushButton* ExitButton = nullptr;
    QPushButton* MinimizeButton = nullptr;
    QPushButton* SpTBXButton8 = nullptr;  // "Help"
    QTabWidget* SpTBXTabControl1 = nullptr;
};

}  // namespace tn
