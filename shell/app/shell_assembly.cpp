#include "app/shell_assembly.h"

#include <QPushButton>

#include "activities/activity_settings_page.h"
#include "app/admin_panel.h"
#include "app/update_notes_page.h"
#include "snapshot/web_snapshot.h"
#include "updates/blacklist_updates.h"
#include "websites/approved_links_page.h"
#include "websites/popup_form.h"
#include "websites/web_filtering_page.h"

namespace tn {

namespace {

// The pages over the model's lists, in the panel's order after "Allowed Programs".
AdminListPages addListPages(TForm1& form, IDialogs& dialogs) {
    ShellModel& model = form.model();
    AdminPanel& panel = *form.adminPanel();
    AdminListPages pages;
    pages.activities = new ActivitySettingsPage(model.activities, dialogs);
    panel.addPage(pages.activities, QStringLiteral("Activities"));
    // The save reads the activity lists back from disk when it rebuilds the child's page.
    QObject::connect(&form, &TForm1::listsRebuilt, pages.activities, &ActivitySettingsPage::reload);
    pages.web_filtering =
        new WebFilteringPage({model.BlockedSiteListBox, model.DeletedBlackListBox}, dialogs);
    panel.addPage(pages.web_filtering, QStringLiteral("Web Filtering"));
    // "Add New Website" stays disabled until the add-website form is handed over here.
    pages.approved_links = new ApprovedLinksPage(
        {model.ListBox1, model.sites, model.SuggestedSiteLinks, model.SuggestedWebsitesListBox}, dialogs, {});
    panel.addPage(pages.approved_links, QStringLiteral("Approved Links"));
    pages.updates = new UpdateNotesPage(model.UpdateSummary, form.errorLog());
    panel.addPage(pages.updates, QStringLiteral("Updates"));
    return pages;
}

}  // namespace

AssembledShell::AssembledShell(AssembledShell&&) noexcept = default;
AssembledShell& AssembledShell::operator=(AssembledShell&&) noexcept = default;
AssembledShell::~AssembledShell() = default;

void AssembledShell::reset() {
    if (pages_.approved_links) pages_.approved_links->setAddWebsite({});
    web_snap_.reset();
    popup_.reset();
    pages_ = {};
    blacklist_updates_ = nullptr;
    form_.reset();
}

AssembledShell assembleShell(ShellServices services, const std::string& data_dir, Settings settings,
                             ShellStage stage) {
    IDialogs& dialogs = services.dialogs;
    IHttpClient& http = services.http;
    AssembledShell shell;
    shell.form_ = std::make_unique<TForm1>(std::move(services), data_dir, std::move(settings));
    shell.form_->FormCreate();
    shell.pages_ = addListPages(*shell.form_, dialogs);
    // The hourly blocked-list update runs from start-up for the life of the main window, which owns it.
    ShellModel& model = shell.form_->model();
    WebFilteringPage* web_filtering = shell.pages_.web_filtering;
    shell.blacklist_updates_ = new BlacklistUpdates(
        {model.BlockedSiteListBox, model.DeletedBlackListBox}, http, model.SettingsList,
        web_filtering->updateBlackListButton(), [web_filtering] { web_filtering->reload(); },
        shell.form_.get());
    if (stage == ShellStage::StartedUp) return shell;
    shell.form_->createForms();
    shell.popup_ = std::make_unique<TPopUpForm>(data_dir, shell.form_->navigationRule(), dialogs);
    shell.form_->setPopUpForm(shell.popup_.get());
    shell.web_snap_ = std::make_unique<TWebSnap>(data_dir, shell.form_->navigationRule(),
                                                 shell.form_->model().sites, dialogs);
    shell.pages_.approved_links->setAddWebsite([snap = shell.web_snap_.get()] { snap->exec(); });
    return shell;
}

}  // namespace tn
