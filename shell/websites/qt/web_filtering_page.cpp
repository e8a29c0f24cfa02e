/*
 * Builds the "Web Filtering" page as a grid: the add box and its button on top, the blocked list
 * with its remove button below, then the notes. The list view gets its model on first show, and
 * the notes are refreshed on every show and reload. When approved sites are given, an EntryGuard
 * is put on the blocked list for the page's life, so added and merged entries are checked against
 * those sites. Add checks the text, asks the guard what the entry would reach, then appends it
 * through the model. Remove confirms, then moves the selected entry to the un-blocked list, also
 * through the model.
 */
#include "websites/qt/web_filtering_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/qt/byte_list_model.h"
#include "core/qt/dialogs.h"
#include "core/qt/page_widgets.h"
#include "core/qt/uniform_list_view.h"
#include "websites/website_admin.h"

namespace tn {

namespace {

// Labels get an object name so code can look them up by name; the layout that receives them
// reparents them to the page.
QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Takes the length explicitly, so a view with no terminating null, or with null bytes inside it,
// is converted in full.
QString display(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WebFilteringPage::WebFilteringPage(Lists lists, IDialogs& dialogs, QWidget* parent)
    : QWidget(parent), lists_(lists), dialogs_(dialogs) {
    setObjectName(QStringLiteral("SpTBXTabSheet5"));
    auto* grid = new QGridLayout(this);

    grid->addWidget(label("Label11", QStringLiteral("Manage Blocked List:")), 0, 0, 1, 2);
    BlockedEdit = new QLineEdit;
    BlockedEdit->setObjectName(QStringLiteral("BlockedEdit"));
    BlockedEdit->setToolTip(QStringLiteral("Enter the domain of the website that you want to block"));
    grid->addWidget(BlockedEdit, 1, 0);
    SpTBXButton1 = pageButton(this, "SpTBXButton1", QStringLiteral("Add"),
                              QStringLiteral("Add site to the \"Blocked\" list"));
    grid->addWidget(SpTBXButton1, 1, 1);
    grid->addWidget(
        label("Label12", QStringLiteral("Type the domain alone, without \"http://\" or \"www.\" in "
                                        "front of it (for example: example.com)")),
        2, 0, 1, 2);

    grid->addWidget(label("Label13", QStringLiteral("Blocked Words/Sites:")), 3, 0, 1, 2);
    // Parented to the page, so the page owns the model even before the view is given it.
    model_ = new ByteListModel(lists_.blocked, this);
    // A view that reads only the rows on the screen: the list may hold millions of entries.
    BlockedSiteListBox = new UniformListView;
    BlockedSiteListBox->setObjectName(QStringLiteral("BlockedSiteListBox"));
    BlockedSiteListBox->setToolTip(QStringLiteral("Blocked sites"));
    // The view is given its model when the page is first shown: the list may still be checked or
    // indexed in the background at start-up, and reading it here would hold up the main window.
    grid->addWidget(BlockedSiteListBox, 4, 0);
    SpTBXButton2 = pageButton(this, "SpTBXButton2", QStringLiteral("Remove"),
                              QStringLiteral("Click here to remove selected website"));
    grid->addWidget(SpTBXButton2, 4, 1, Qt::AlignTop);
    // Has a parent but no place in the layout, so it stays hidden while its clicked signal still
    // works.
    UpdateBlackListButton = new QPushButton(this);
    UpdateBlackListButton->setObjectName(QStringLiteral("UpdateBlackListButton"));
    UpdateBlackListButton->hide();
    auto* note = label("Label14", QStringLiteral("Please note that some of these sites are not recognized as "
                                                 "inappropriate; they are blocked only because they enable "
                                                 "access to other sites that may be deemed inappropriate."));
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 2);
    // What the last updates refused or let block approved sites.
    MergeNotes = label("MergeNotes", {});
    MergeNotes->setWordWrap(true);
    MergeNotes->hide();
    grid->addWidget(MergeNotes, 6, 0, 1, 2);
    // Extra height goes to row 4, the list, and not to the labels.
    grid->setRowStretch(4, 1);

    // Without approved sites no guard exists, and showNotes and Add skip every reach check.
    if (lists_.sites) {
        guard_ = std::make_unique<EntryGuard>(lists_.data_dir, *lists_.sites);
        lists_.blocked.setEntryGuard(guard_.get());
    }

    connect(SpTBXButton1, &QPushButton::clicked, this, [this] { SpTBXButton1Click(); });
    connect(SpTBXButton2, &QPushButton::clicked, this, [this] { SpTBXButton2Click(); });
}

WebFilteringPage::~WebFilteringPage() {
    // Clears the list's guard only if it is still this page's own, so a guard set later by someone
    // else is left in place, while the list is never left pointing at the freed guard.
    if (guard_ && lists_.blocked.entryGuard() == guard_.get()) lists_.blocked.setEntryGuard(nullptr);
}

void WebFilteringPage::showEvent(QShowEvent* event) {
    // Set once, on the first show; later shows keep the same model.
    if (!BlockedSiteListBox->model()) BlockedSiteListBox->setModel(model_);
    // Notes are read afresh on each show, since updates may have added some while the page was
    // hidden.
    showNotes();
    QWidget::showEvent(event);
}

void WebFilteringPage::reload() {
    model_->reload();
    showNotes();
}

void WebFilteringPage::showNotes() {
    // The label is hidden rather than left empty when there is no guard or no note.
    if (!guard_ || guard_->notes().empty()) {
        MergeNotes->hide();
        return;
    }
    QString text;
    // Notes are joined with a newline between them and none at the end, e.g. two notes give
    // "a\nb".
    for (const std::string& line : guard_->notes()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += display(line);
    }
    MergeNotes->setText(text);
    MergeNotes->show();
}

void WebFilteringPage::SpTBXButton1Click() {
    // The text is taken as UTF-8 bytes, untrimmed, so leading or trailing spaces become part of
    // the entry.
    const std::string entry = BlockedEdit->text().toStdString();
    switch (checkBlockedEntry(entry)) {
        case BlockedEntryCheck::Ok:
            break;
        case BlockedEntryCheck::Empty:
            dialogs_.information(this, QStringLiteral("Type a word or the domain of a website to block, then "
                                                      "click \"Add\"."));
            return;
        case BlockedEntryCheck::HasLineBreak:
            dialogs_.information(this, QStringLiteral("A blocked word or site must fit on one line; nothing "
                                                      "was added."));
            return;
    }
    std::string reach_message;
    if (guard_) {
        // Reach is worked out before anything changes: an entry that blocks everything is refused
        // with its message, and any other message is kept and shown after the add.
        const EntryReach reach = guard_->addresses().reachOf(entry);
        reach_message = describeReach(entry, reach, guard_->names());
        if (reach.blocksEverything()) {
            dialogs_.information(this, display(reach_message));
            return;
        }
    }
    // The append runs inside the model's call, so the model wraps the change to the blocked list.
    model_->appendEntry([&] { lists_.blocked.append(entry); });
    // The parent sees where the new entry went: at the end of a list that may be very long.
    const QModelIndex added = model_->index(model_->rowCount() - 1);
    BlockedSiteListBox->setCurrentIndex(added);
    BlockedSiteListBox->scrollTo(added);
    // Shown after the list already selects the entry; an empty message shows nothing.
    if (!reach_message.empty()) dialogs_.information(this, display(reach_message));
}

void WebFilteringPage::SpTBXButton2Click() {
    const QModelIndexList selected = BlockedSiteListBox->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    // Only the first selected index is used; one entry is removed per click.
    const int row = selected.front().row();
    const auto index = static_cast<std::size_t>(row);
    // A selected row beyond the list's current size removes nothing and asks nothing.
    if (index >= lists_.blocked.size()) return;
    if (!dialogs_.confirm(this, QStringLiteral("Are you sure you want to allow acess to ") +
                                    display(lists_.blocked.at(index)) + QStringLiteral("?")))
        return;
    // removeBlockedEntry runs inside the model's removal, taking the entry out of the blocked list
    // and recording it in the un-blocked one.
    model_->removeEntry(row, [&] { removeBlockedEntry(lists_.blocked, lists_.unblocked, index); });
}

}  // namespace tn
