/*
 * Builds the "General" settings page with four groups: check boxes for the basic options, the
 * Ctrl+Alt+Del option with its red caution, three masked password fields with Save and Cancel, and
 * proxy address and port fields with Apply. load fills the check boxes and the proxy fields from
 * the settings, but save writes back only the six check boxes. Save and Apply are not handled
 * here: the page emits passwordSaveClicked or proxyApplyClicked. The receiver can read the fields
 * through passwordEntry, proxyAddress and proxyPort, and can clear them with clearCurrentPassword
 * and clearNewPassword. Cancel clears all three password fields on the page itself.
 */
#include "app/general_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/qt/page_widgets.h"

namespace tn {

namespace {

// The most characters each password field accepts; QLineEdit cuts longer typed or pasted text at
// 24.
constexpr int kPasswordMaxLength = 24;

// Creates a check box without a parent; the layout it is added to gives it one. An empty hint
// leaves it with no tooltip.
QCheckBox* checkBox(const char* name, const QString& caption, const QString& hint) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) c->setToolTip(hint);
    return c;
}

// Unlike checkBox, every password field gets its tooltip, and its text is shown masked.
QLineEdit* passwordEdit(const char* name, const QString& hint) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kPasswordMaxLength);
    e->setToolTip(hint);
    return e;
}

}  // namespace

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GeneralTAB1"));
    // A plain widget draws its style sheet background only when asked to; without it the tab pane's
    // cream shows behind the yellow captions.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#GeneralTAB1 { background: black; } #GeneralTAB1 QLabel, "
                       "#GeneralTAB1 QCheckBox, #GeneralTAB1 QGroupBox { color: yellow; }"));
    auto* grid = new QGridLayout(this);

    auto* basics = new QGroupBox(QStringLiteral("Basics:"));
    auto* basics_layout = new QVBoxLayout(basics);
    VolumeControlEnableCheckBox =
        checkBox("VolumeControlEnableCheckBox", QStringLiteral("Show Volume Control"),
                 QStringLiteral("Check this box to allow the user to change the audio volume"));
    LargeLinkPopUpCheckBox =
        checkBox("LargeLinkPopUpCheckBox", QStringLiteral("Enable large link pop-up"), {});
    LinkScrollEnableCheckBox =
        checkBox("LinkScrollEnableCheckBox", QStringLiteral("Enable Link Scrolling"),
                 QStringLiteral("Enables the World Wide Web links to automatically scroll"));
    AutoEnableAllActivitiesCheckBox = checkBox(
        "AutoEnableAllActivitiesCheckBox", QStringLiteral("Automatically Enable all Activities"),
        QStringLiteral("Check this box to automatically allow all new activites provided with updates"));
    BlockPopUpsCheckBox = checkBox("BlockPopUpsCheckBox", QStringLiteral("Block pop-ups"),
                                   QStringLiteral("Check this box to block all internet pop-ups"));
    // The order of this list is the order of the check boxes from top to bottom.
    for (QCheckBox* c : {VolumeControlEnableCheckBox, LargeLinkPopUpCheckBox, LinkScrollEnableCheckBox,
                         AutoEnableAllActivitiesCheckBox, BlockPopUpsCheckBox})
        basics_layout->addWidget(c);

    auto* protection = new QGroupBox(QStringLiteral("Extra Protection:"));
    auto* protection_layout = new QHBoxLayout(protection);
    CTLALTDELCheck = checkBox("CTLALTDELCheck", QStringLiteral("Disable \"CTL+ALT+DEL\""),
                              QStringLiteral("Check this box to disable CTRL+ALT+DEL"));
    auto* caution = new QLabel(QStringLiteral("Caution, checking this box will disable the task-manager "));
    caution->setStyleSheet(QStringLiteral("color: red;"));
    protection_layout->addWidget(CTLALTDELCheck);
    protection_layout->addWidget(caution);

    auto* password = new QGroupBox(QStringLiteral("Administrator Password:"));
    auto* password_layout = new QGridLayout(password);
    Edit1 = passwordEdit("Edit1", QStringLiteral("Enter the current password here"));
    Edit2 = passwordEdit("Edit2", QStringLiteral("Enter your new password here"));
    Edit3 = passwordEdit("Edit3", QStringLiteral("Re-enter your new password here"));
    password_layout->addWidget(new QLabel(QStringLiteral("Enter Current Password:")), 0, 0);
    password_layout->addWidget(Edit1, 0, 1);
    password_layout->addWidget(new QLabel(QStringLiteral("Enter New Password:")), 1, 0);
    password_layout->addWidget(Edit2, 1, 1);
    password_layout->addWidget(new QLabel(QStringLiteral("Confirm New Password:")), 2, 0);
    password_layout->addWidget(Edit3, 2, 1);
    Button2 = pageButton(password, "Button2", QStringLiteral("Save"),
                         QStringLiteral("Click here to save your new password"));
    Button7 = pageButton(password, "Button7", QStringLiteral("Cancel"),
                         QStringLiteral("Click here to cancel password change"));
    password_layout->addWidget(Button2, 3, 0);
    password_layout->addWidget(Button7, 3, 1);
    // The page does not check or store the passwords itself; the signal's receiver does that work
    // with passwordEntry and the clear methods.
    connect(Button2, &QPushButton::clicked, this, [this] { Q_EMIT passwordSaveClicked(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });

    auto* proxy = new QGroupBox(QStringLiteral("Proxy Settings:"));
    auto* proxy_layout = new QGridLayout(proxy);
    ProxyAddressEditBox = new QLineEdit;
    ProxyAddressEditBox->setObjectName(QStringLiteral("ProxyAddressEditBox"));
    PortEditBox = new QLineEdit;
    PortEditBox->setObjectName(QStringLiteral("PortEditBox"));
    proxy_layout->addWidget(new QLabel(QStringLiteral("Address:")), 0, 0);
    proxy_layout->addWidget(ProxyAddressEditBox, 0, 1);
    proxy_layout->addWidget(new QLabel(QStringLiteral("Port:")), 1, 0);
    proxy_layout->addWidget(PortEditBox, 1, 1);
    Button5 = pageButton(proxy, "Button5", QStringLiteral("Apply"), {});
    proxy_layout->addWidget(Button5, 2, 1, Qt::AlignRight);
    // Apply only emits; the proxy values reach the receiver through proxyAddress and proxyPort.
    connect(Button5, &QPushButton::clicked, this, [this] { Q_EMIT proxyApplyClicked(); });

    // Basics and protection fill column 0, the password group spans rows 0 and 1 of column 1, and
    // the proxy group sits below in column 0. Row 3 and column 2 take the spare space, so the
    // groups stay packed at the top left.
    grid->addWidget(basics, 0, 0);
    grid->addWidget(protection, 1, 0);
    grid->addWidget(password, 0, 1, 2, 1);
    grid->addWidget(proxy, 2, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
}

void GeneralPage::load(const Settings& settings) {
    using namespace setting;
    // Unlike the other boxes, which settings.yes decides, this one is checked for any value other
    // than exactly "no", an empty one included; save writes it back with setYes like the rest.
    LargeLinkPopUpCheckBox->setChecked(settings.line(kLargeLinkPopUp) != "no");
    CTLALTDELCheck->setChecked(settings.yes(kDisableCtrlAltDel));
    VolumeControlEnableCheckBox->setChecked(settings.yes(kShowVolumeControl));
    LinkScrollEnableCheckBox->setChecked(settings.yes(kLinkScrolling));
    AutoEnableAllActivitiesCheckBox->setChecked(settings.yes(kEnableNewActivities));
    BlockPopUpsCheckBox->setChecked(settings.yes(kBlockPopUps));
    // The setting's bytes are copied into a std::string and read as UTF-8 for the field.
    ProxyAddressEditBox->setText(QString::fromStdString(std::string(settings.line(kProxyAddress))));
    PortEditBox->setText(QString::fromStdString(std::string(settings.line(kProxyPort))));
}

// Only the six check boxes are written; the proxy fields and the passwords are not saved by this
// method.
void GeneralPage::save(Settings& settings) const {
    using namespace setting;
    settings.setYes(kDisableCtrlAltDel, CTLALTDELCheck->isChecked());
    settings.setYes(kShowVolumeControl, VolumeControlEnableCheckBox->isChecked());
    settings.setYes(kLinkScrolling, LinkScrollEnableCheckBox->isChecked());
    settings.setYes(kEnableNewActivities, AutoEnableAllActivitiesCheckBox->isChecked());
    settings.setYes(kBlockPopUps, BlockPopUpsCheckBox->isChecked());
    settings.setYes(kLargeLinkPopUp, LargeLinkPopUpCheckBox->isChecked());
}

// These accessors report the boxes as they are on screen now, including changes not yet saved.
bool GeneralPage::linkScrollChecked() const {
    return LinkScrollEnableCheckBox->isChecked();
}

bool GeneralPage::largeLinkPopUpChecked() const {
    return LargeLinkPopUpCheckBox->isChecked();
}

bool GeneralPage::autoEnableActivitiesChecked() const {
    return AutoEnableAllActivitiesCheckBox->isChecked();
}

// The fields come in the order current, new, confirmation, each converted from the field's text to
// UTF-8 bytes.
GeneralPage::PasswordEntry GeneralPage::passwordEntry() const {
    return {Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()};
}

// Clears only the current password field, leaving the new password and its confirmation as typed.
void GeneralPage::clearCurrentPassword() {
    Edit1->clear();
}

void GeneralPage::clearNewPassword() {
    Edit2->clear();
    Edit3->clear();
}

// Cancel clears all three fields, which together is what clearCurrentPassword and clearNewPassword
// do.
void GeneralPage::Button7Click() {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

}  // namespace tn

namespace tn {

// Returns the field's text as typed, converted to UTF-8, with no trimming or checking of the
// address or the port.
std::string GeneralPage::proxyAddress() const {
    return ProxyAddressEditBox->text().toStdString();
}

std::string GeneralPage::proxyPort() const {
    return PortEditBox->text().toStdString();
}

}  // namespace tn
