/*
 * Builds the "Activities" settings page: two list views over byte list models built on the shared
 * available and enabled lists, with the three command buttons between them. Each click handler
 * first checks its selection against the list. It then changes the lists through the
 * activity_admin functions, called inside the enabled model's appendEntry or removeEntry, so the
 * model wraps the change made by the callback. Enable All replaces the whole list and reloads the
 * model instead. reload() refreshes both models after something else has changed the lists.
 */
#include "activities/qt/activity_settings_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "activities/activity_admin.h"
#include "core/qt/byte_list_model.h"
#include "core/qt/dialogs.h"
#include "core/qt/page_widgets.h"

namespace tn {

ActivitySettingsPage::ActivitySettingsPage(ActivityLists& lists, IDialogs& dialogs, QWidget* parent)
    : QWidget(parent), lists_(lists), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ActivitiesTAB1"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Activity Settings"));
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);

    available_ = new ByteListModel(lists_.ActivityNameListBox, this);
    enabled_ = new ByteListModel(lists_.EnabledActivityListBox, this);
    grid->addWidget(new QLabel(QStringLiteral("Available Activities:")), 0, 0);
    ActivityNameListBox =
        pageListView("ActivityNameListBox", QStringLiteral("Select activities to allow"), available_);
    grid->addWidget(ActivityNameListBox, 1, 0, 4, 1);

    EnableAllActivitiesButton =
        pageButton(group, "EnableAllActivitiesButton", QStringLiteral("Enable All Activities"),
                   QStringLiteral("Enable all available activities"));
    Button13 = pageButton(group, "Button13", QStringLiteral("Enable Activity"),
                          QStringLiteral("Add selected activity to list"));
    RemoveActivityButton = pageButton(group, "RemoveActivityButton", QStringLiteral("Disable Activity"),
                                      QStringLiteral("Remove selected Activity from list"));
    grid->addWidget(EnableAllActivitiesButton, 1, 1);
    grid->addWidget(Button13, 2, 1);
    grid->addWidget(RemoveActivityButton, 3, 1);

    grid->addWidget(new QLabel(QStringLiteral("Enabled Activities:")), 0, 2);
    EnabledActivityListBox = pageListView("EnabledActivityListBox", {}, enabled_);
    grid->addWidget(EnabledActivityListBox, 1, 2, 4, 1);
    // Row 4 takes the spare height, so the buttons in rows 1 to 3 stay together at the top while
    // both lists span rows 1 to 4.
    grid->setRowStretch(4, 1);

    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
    connect(EnableAllActivitiesButton, &QPushButton::clicked, this,
            [this] { EnableAllActivitiesButtonClick(); });
    connect(RemoveActivityButton, &QPushButton::clicked, this, [this] { RemoveActivityButtonClick(); });
}

ActivitySettingsPage::~ActivitySettingsPage() = default;

void ActivitySettingsPage::reload() {
    available_->reload();
    enabled_->reload();
}

void ActivitySettingsPage::Button13Click() {
    const std::optional<std::size_t> row = selectedRow(ActivityNameListBox);
    // The bound check runs here as well as in enableActivity, so appendEntry is never entered for
    // a row that would add nothing.
    if (!row || *row >= lists_.ActivityNameListBox.size()) return;
    enabled_->appendEntry([&] { enableActivity(lists_, row); });
}

void ActivitySettingsPage::EnableAllActivitiesButtonClick() {
    enableAllActivities(lists_);
    enabled_->reload();
}

void ActivitySettingsPage::RemoveActivityButtonClick() {
    const std::optional<std::size_t> row = selectedRow(EnabledActivityListBox);
    // Checked before the entry is read, so the name below is taken only from a row that exists in
    // the enabled list.
    if (!row || *row >= lists_.EnabledActivityListBox.size()) return;
    // A view into the list's entry, used only for the confirmation text; it is not used after
    // removeEntry has erased that entry.
    const std::string_view name = lists_.EnabledActivityListBox[*row];
    if (!dialogs_.confirm(this, QStringLiteral("Are you sure you want to delete the ") +
                                    QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                                    QStringLiteral(" Link?")))
        return;
    // The model gets the row as an int, and disableActivity does the actual erase inside the
    // callback; a refused confirmation returns above with the list unchanged.
    enabled_->removeEntry(static_cast<int>(*row), [&] { disableActivity(lists_, row); });
}

}  // namespace tn
