#pragma once

#include <QWidget>
#include <vector>

#include "core/settings_page.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tn {

// The administration panel `TestPanel`: a full-screen panel over the main window with a row of
// command buttons and a tab control that hosts the settings pages. The pages are widgets of their
// own, added with addPage; the panel knows none of them. Every command of the button row is a signal.
class AdminPanel final : public QWidget {
    Q_OBJECT
public:
    explicit AdminPanel(QWidget* parent = nullptr);

    // Adds `page` as the last page, before the "About" item; the first page added is the one shown.
    // A page that is also a SettingsPage joins load() and save().
    void addPage(QWidget* page, const QString& caption);
    // Every settings page shows its lines of `settings`, in the order added.
    void load(const Settings& settings);
    // Every settings page writes its lines into `settings`, in the order added.
    void save(Settings& settings) const;

    // Places the panel over the whole screen, the button row along its top and the tab control
    // under it (after the application's style is set, which decides the captions' widths).
    void layoutFor(int screen_width, int screen_height);
Q_SIGNALS:
    void saveClicked();            // "Save Settings"
    void returnToLockedClicked();  // "Return to Tumblenest"
    void exitClicked();            // "Exit Program"
    void minimizeClicked();        // "Minimize"
    void helpClicked();            // "Help"
    void aboutClicked();           // the "About" item of the tab strip

private:
    // The command buttons in one row along the top edge, each wide enough for its caption.
    void placeButtonRow();

    std::vector<SettingsPage*> settings_pages_;  // owned by the tab control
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
