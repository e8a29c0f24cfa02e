#pragma once

#include <QWidget>
#include <string>

#include "core/settings_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tn {

// The administration panel's "General" page `GeneralTAB1`: the basic switches, the Ctrl+Alt+Del
// protection, the password change and the update client's proxy. Its boxes belong to several subsystems
// (volume, links, activities, pop-ups, lockdown), so the page sits with the main window that composes them;
// it shows them and saves their lines, and the password change itself is the main window's.
class GeneralPage final : public QWidget, public SettingsPage {
    Q_OBJECT
public:
    explicit GeneralPage(QWidget* parent = nullptr);

    // The boxes from lines 3, 4, 6, 11, 14 and 24 (the large-link pop-up is off only when line 24 is
    // exactly "no"), and the proxy boxes from lines 17 and 18.
    void load(const Settings& settings) override;
    // The boxes into lines 3, 4, 6, 11, 14 and 24 as "yes" or "no". The proxy lines are written by
    // its "Apply" alone.
    void save(Settings& settings) const override;

    // The boxes read as they are ticked, before any save.
    bool linkScrollChecked() const;      // LinkScrollEnableCheckBox
    bool largeLinkPopUpChecked() const;  // LargeLinkPopUpCheckBox
    // AutoEnableAllActivitiesCheckBox: read when an update has delivered activities.
    bool autoEnableActivitiesChecked() const;

    // The three password boxes as typed.
    struct PasswordEntry {
        std::string current;
        std::string new_password;
        std::string confirmation;
    };
    PasswordEntry passwordEntry() const;
    void clearCurrentPassword();  // Edit1
    void clearNewPassword();      // Edit2 and Edit3
    // "Cancel" of the password change: empties the three boxes.
    void Button7Click();

    // The "Proxy Settings:" boxes, as typed: ProxyAddressEditBox and PortEditBox.
    std::string proxyAddress() const;
    std::string proxyPort() const;

Q_SIGNALS:
    // "Save" of the password change (Button2) was clicked.
    void passwordSaveClicked();
    // "Apply" of the proxy settings (Button5) was clicked.
    void proxyApplyClicked();

private:
    QCheckBox* VolumeControlEnableCheckBox = nullptr;
    QCheckBox* LargeLinkPopUpCheckBox = nullptr;
    QCheckBox* LinkScrollEnableCheckBox = nullptr;
    QCheckBox* AutoEnableAllActivitiesCheckBox = nullptr;
    QCheckBox* BlockPopUpsCheckBox = nullptr;
    QCheckBox* CTLALTDELCheck = nullptr;
    QLineEdit* Edit1 = nullptr;      // current password
    QLineEdit* Edit2 = nullptr;      // new password
    QLineEdit* Edit3 = nullptr;      // new password again
    QPushButton* Button2 = nullptr;  // "Save" (password)
    QPushButton* Button7 = nullptr;  // "Cancel" (password)
    QLineEdit* ProxyAddressEditBox = nullptr;
    QLineEdit* PortEditBox = nullptr;
    QPushButton* Button5 = nullptr;  // "Apply" (proxy)
};

}  // namespace tn
