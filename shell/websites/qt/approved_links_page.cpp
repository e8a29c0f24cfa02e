/*
 * Builds the approved-sites tab. It holds a list of approved titles with add and remove buttons,
 * and a list of suggested titles with a button that copies one into the approved list. Both lists
 * are ByteListModels over the Sites columns, so after any change the code reloads or edits the
 * model to keep the view in step. Adding a new site is left to whoever handles
 * addWebsiteRequested, and is enabled only through setAddWebsiteEnabled.
 */
#include "websites/qt/approved_links_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/qt/byte_list_model.h"
#include "core/qt/dialogs.h"
#include "core/qt/page_widgets.h"
#include "websites/website_admin.h"

namespace tn {

ApprovedLinksPage::ApprovedLinksPage(Sites sites, IDialogs& dialogs, QWidget* parent)
    : QWidget(parent), sites_(sites), dialogs_(dialogs) {
    setObjectName(QStringLiteral("WebsitesTAB1"));
    auto* outer = new QGridLayout(this);

    auto* approved = new QGroupBox(QStringLiteral("Approved Websites:"));
    approved->setObjectName(QStringLiteral("GroupBox1"));
    auto* approved_layout = new QGridLayout(approved);
    titles_ = new ByteListModel(sites_.columns.titles, this);
    TitleList = pageListView(
        "TitleList", QStringLiteral("These sites will show up as links on the \"World Wide Web\" tab"),
        titles_);
    // The list fills rows 0 to 2 of the first column, beside the buttons.
    approved_layout->addWidget(TitleList, 0, 0, 3, 1);
    Button4 = pageButton(approved, "Button4", QStringLiteral("Add New Website"),
                         QStringLiteral("Click here to add a new website"));
    Button6 = pageButton(approved, "Button6", QStringLiteral("Remove Website"),
                         QStringLiteral("Click here to remove selected website"));
    // Starts disabled; only setAddWebsiteEnabled turns it on.
    Button4->setEnabled(false);
    approved_layout->addWidget(Button4, 0, 1);
    approved_layout->addWidget(Button6, 1, 1);
    // Row 2 takes the spare height, so both buttons stay at the top.
    approved_layout->setRowStretch(2, 1);
    auto* caution = new QLabel(QStringLiteral(
        "Please use caution when approving sites. Some sites are linked to unapproved sites."));
    caution->setObjectName(QStringLiteral("Label19"));
    caution->setWordWrap(true);
    // The caution sits below, across both columns.
    approved_layout->addWidget(caution, 3, 0, 1, 2);

    auto* suggested = new QGroupBox(QStringLiteral("Suggested Websites:"));
    suggested->setObjectName(QStringLiteral("GroupBox8"));
    auto* suggested_layout = new QVBoxLayout(suggested);
    suggestions_ = new ByteListModel(sites_.suggested_titles, this);
    SuggestedWebsitesListBox = pageListView(
        "SuggestedWebsitesListBox",
        QStringLiteral("These are additional websites that are recomended for children"), suggestions_);
    suggested_layout->addWidget(SuggestedWebsitesListBox);
    Button1 = pageButton(suggested, "Button1", QStringLiteral("Add Website to Approved List"),
                         QStringLiteral("Click here to add selected website to the approved website list"));
    suggested_layout->addWidget(Button1);

    outer->addWidget(approved, 0, 0);
    outer->addWidget(suggested, 0, 1);

    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

ApprovedLinksPage::~ApprovedLinksPage() = default;

void ApprovedLinksPage::reload() {
    titles_->reload();
    suggestions_->reload();
}

void ApprovedLinksPage::setAddWebsiteEnabled(bool enabled) {
    Button4->setEnabled(enabled);
}

void ApprovedLinksPage::Button4Click() {
    // Refuses while disabled, so the signal is never sent before setAddWebsiteEnabled(true).
    if (!Button4->isEnabled()) return;
    Q_EMIT addWebsiteRequested();
    // Reloaded afterwards so that a site added in answer to the signal shows in the list.
    titles_->reload();
}

void ApprovedLinksPage::Button6Click() {
    const std::optional<std::size_t> row = selectedRow(TitleList);
    // The row is checked against the titles, since the view may not match them; no row, or one
    // past the end, does nothing.
    if (!row || *row >= sites_.columns.titles.size()) return;
    const std::string_view title = sites_.columns.titles[*row];
    if (!dialogs_.confirm(this, QStringLiteral("Are you sure you want to delete the ") +
                                    QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())) +
                                    QStringLiteral(" Link?")))
        return;
    // The model is given the row together with the removal of that site from the columns.
    titles_->removeEntry(static_cast<int>(*row), [&] { removeSite(sites_.columns, row); });
}

void ApprovedLinksPage::Button1Click() {
    const std::optional<std::size_t> row = selectedRow(SuggestedWebsitesListBox);
    if (!row) return;
    // The row goes unchecked to addSuggestedSite along with the suggestion count; its result
    // decides what follows.
    switch (addSuggestedSite(sites_.record_lines, sites_.columns, sites_.suggested_records,
                             sites_.suggested_titles.size(), row)) {
        case SuggestionResult::Added: {
            titles_->reload();
            // The new site is taken to be the last title, which is selected and scrolled into
            // view.
            const QModelIndex added = titles_->index(titles_->rowCount() - 1);
            TitleList->setCurrentIndex(added);
            TitleList->scrollTo(added);
            return;
        }
        case SuggestionResult::NothingSelected:
            return;
        case SuggestionResult::NoRecord:
        case SuggestionResult::NotASite:
            // The two suggestion files disagree (an update that arrived in part): nothing is added.
            dialogs_.information(this, QStringLiteral("The link of this suggested website is missing or "
                                                      "incomplete, so it was not added."));
            return;
    }
}

}  // namespace tn
