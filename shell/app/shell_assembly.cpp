#include "app/shell_assembly.h"

#include <QPushButton>

#include "activities/qt/activity_settings_page.h"
#include "app/admin_panel.h"
#include "app/shell_updates.h"
#include "snapshot/qt/web_snapshot.h"
#include "updates/qt/blacklist_updates.h"
#include "updates/qt/updates_page.h"
#include "websites/qt/approved_links_page.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/web_filtering_page.h"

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
    pages.web_filtering = new WebFilteringPage(
        {model.BlockedSiteListBox, model.DeletedBlackListBox, &model.sites, form.dataDir()}, dialogs);
    panel.addPage(pages.web_filtering, QStringLiteral("Web Filtering"));
    // "Add New Website" stays disabled until the add-website form is handed over here.
    pages.approved_links = new ApprovedLinksPage(
        {model.ListBox1, model.sites, model.SuggestedSiteLinks, model.SuggestedWebsitesListBox}, dialogs, {});
    panel.addPage(pages.approved_links, QStringLiteral("Approved Links"));
    // An update replaces the suggested sites.
    QObject::connect(&form, &TForm1::listsRebuilt, pages.approved_links, &ApprovedLinksPage::reload);
    pages.updates = form.updates()->page();
    panel.addPage(pages.updates, QStringLiteral("Updates"), [page = pages.updates](AdminChecks& checks) {
        checks.auto_update = page->autoUpdateChecked();
        checks.server_address = page->serverAddress();
    });
    return pages;
}

}  // namespace

AssembledShell::AssembledShell(AssembledShell&&) noexcept = default;
AssembledShell& AssembledShell::operator=(AssembledShell&&) noexcept = default;
AssembledShell::~AssembledShell() = default;

void AssembledShell::reset() {
    if (pages_.approved_links) pages_.approved_links->setAddWebsite({});
    if (web_snap_) web_snap_->reset();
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
    // Each update run merges the "blacklist.ini" it fetched into the model by the same rule.
    if (ShellUpdates* updates = shell.form_->updates())
        QObject::connect(updates, &ShellUpdates::blockedListGrew, web_filtering, &WebFilteringPage::reload);
    if (stage == ShellStage::StartedUp) return shell;
    shell.form_->createForms();
    shell.popup_ = std::make_unique<TPopUpForm>(data_dir, shell.form_->navigationRule());
    shell.form_->setPopUpForm(shell.popup_.get());
    // The add-website form is made at the first "Add New Website" and kept for the later ones: its
    // capture browser (a renderer process of its own) costs nothing while the parent adds no site,
    // which is nearly always. Made at start-up, it was also seen to stop the browser pane's first
    // page from loading on a real X display.
    shell.web_snap_ = std::make_shared<std::unique_ptr<TWebSnap>>();
    shell.pages_.approved_links->setAddWebsite([holder = shell.web_snap_, data_dir, form = shell.form_.get(),
                                                &dialogs] {
        if (!*holder) {
            *holder =
                std::make_unique<TWebSnap>(data_dir, form->navigationRule(), form->model().sites, dialogs);
        }
        (*holder)->exec();
    });
    return shell;
}

}  // namespace tn
