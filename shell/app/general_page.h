#pragma once

#include <QWidget>
#include <string>

#include "model/settings_save.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tn {

struct StartupSettings;

// The administration panel's "General" page `GeneralTAB1`: the basic switches, the Ctrl+Alt+Del
// protection, the password change and the update client's proxy. Its boxes belong to several subsystems
// (volume, links, activities, pop-ups, lockdown), so the page sits with the main window that composes them;
// it only shows and reports them, and the password change itself is the main window's.
class GeneralPage final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPage(QWidget* parent = nullptr);

    // Ticks the boxes as the settings read at start-up say.
    void load(const StartupSettings& settings);
    // Writes the page's boxes into the checks the settings save writes (the others stay).
    void collect(AdminChecks& checks) const;

    // The boxes the main window reads or sets again outside a load.
    bool linkScrollChecked() const;      // LinkScrollEnableCheckBox
    bool largeLinkPopUpChecked() const;  // LargeLinkPopUpCheckBox
    // AutoEnableAllActivitiesCheckBox: read when an update has delivered activities.
    bool autoEnableActivitiesChecked() const;
    void setLinkScrollChecked(bool on);  // on the return to locked mode
    void setVolumeControlChecked(bool on);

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
    void setProxyFields(const std::string& address, const std::string& port);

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
