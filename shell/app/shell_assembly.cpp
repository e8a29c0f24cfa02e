// The shell's one composition root: every collaborator is made and wired here, in the order the shell
// starts. The main window is the window and its lock, start-up and close sequences; it gets what it
// works with from here.
#include "app/shell_assembly.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "activities/qt/activity_settings_page.h"
#include "app/about_box.h"
#include "app/admin_panel.h"
#include "app/general_page.h"
#include "app/shell_updates.h"
#include "core/list_file.h"
#include "lockdown/desktop_policy.h"
#include "lockdown/parental_session.h"
#include "programs/qt/allowed_programs_page.h"
#include "programs/qt/virtual_desktop.h"
#include "snapshot/qt/web_snapshot.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/timer_page.h"
#include "timer/qt/times_up.h"
#include "updates/qt/blacklist_updates.h"
#include "updates/qt/updates_page.h"
#include "websites/navigation_rule.h"
#include "websites/qt/approved_links_page.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/request_guard.h"
#include "websites/qt/web_filtering_page.h"

namespace tn {

// Each step makes one group of collaborators and hands them to the main window; assemble() runs the
// steps in start-up order.
class ShellAssembler {
public:
    static AssembledShell assemble(ShellServices services, const std::string& data_dir, Settings settings,
                                   ShellStage stage);

private:
    static void lockingParts(TForm1& form, const ShellServices& services);
    static void adminPanel(TForm1& form, const ShellServices& services);
    static void updateSide(TForm1& form, const ShellServices& services);
    static AdminListPages listPages(TForm1& form, IDialogs& dialogs);
    static BlacklistUpdates* blockedListUpdates(TForm1& form, IHttpClient& http, WebFilteringPage& page);
    static void formsOfTheWindow(TForm1& form, const ShellServices& services);
    static void addWebsiteForm(AssembledShell& shell, const std::string& data_dir, IDialogs& dialogs,
                               IFileSystem& files);
};

// The desktop's policies while locked and the lock, release and close sequences over them.
void ShellAssembler::lockingParts(TForm1& form, const ShellServices& services) {
    form.policy_ =
        std::make_unique<DesktopPolicy>(services.registry, services.shell_open, services.processes,
                                        services.lockdown, services.end_desktop_process_on_unlock, [&form] {
                                            if (!form.DelayLockdouwnW7->isActive())
                                                form.DelayLockdouwnW7->start();
                                        });
    form.session_ = std::make_unique<ParentalSession>(services.lockdown, services.keyboard_hook,
                                                      services.desktop, *form.policy_);
}

// The administration panel over the window, its command row and the window's own pages.
void ShellAssembler::adminPanel(TForm1& form, const ShellServices& services) {
    auto* panel = new AdminPanel(&form);
    form.TestPanel = panel;
    QObject::connect(panel, &AdminPanel::saveClicked, &form,
                     [&form] { (void)form.SaveSettingsButtonClick(); });
    QObject::connect(panel, &AdminPanel::returnToLockedClicked, &form, &TForm1::Button12Click);
    QObject::connect(panel, &AdminPanel::exitClicked, &form, &TForm1::ExitButtonClick);
    QObject::connect(panel, &AdminPanel::minimizeClicked, &form, &TForm1::MinimizeButtonClick);
    QObject::connect(panel, &AdminPanel::helpClicked, &form, &TForm1::SpTBXButton8Click);
    QObject::connect(panel, &AdminPanel::aboutClicked, &form, &TForm1::QuestionmarkImageClick);

    form.general_page_ = new GeneralPage;
    QObject::connect(form.general_page_, &GeneralPage::passwordSaveClicked, &form, &TForm1::Button2Click);
    panel->addPage(form.general_page_, QStringLiteral("General"));

    form.timer_page_ = new TimerPage;
    QObject::connect(form.timer_page_, &TimerPage::timerButtonClicked, &form, &TForm1::TimerButtonClick);
    panel->addPage(form.timer_page_, QStringLiteral("Timer"));

    ShellModel& model = form.model_;
    form.programs_page_ = new AllowedProgramsPage(
        {model.AppNameListBox, model.AppPathListBox, services.shell_links}, services.dialogs);
    panel->addPage(form.programs_page_, QStringLiteral("Allowed Programs"));
}

// The update engine, its checks and the "Updates" page, with the update client's proxy.
void ShellAssembler::updateSide(TForm1& form, const ShellServices& services) {
    form.updates_ = std::make_unique<ShellUpdates>(
        &form, form.model_, form.data_dir_,
        UpdateServices{services.http, services.picture_http, services.zip, services.shell_links,
                       services.taskbar, services.files,
                       [](std::function<void()> task) {
                           QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
                       }},
        services.clock, services.dialogs, form.ErrorMessageMemo, *form.general_page_);
    QObject::connect(form.updates_.get(), &ShellUpdates::saveSettingsRequested, &form,
                     [&form] { (void)form.SaveSettingsButtonClick(); });
    QObject::connect(form.updates_.get(), &ShellUpdates::restartThroughUpdaterRequested, &form,
                     [&form] { form.RestartThroughUpdater(); });
    QObject::connect(form.updates_.get(), &ShellUpdates::listsReplaced, &form, [&form] {
        form.programs_page_->refreshPrograms();
        Q_EMIT form.listsRebuilt();
    });
    QObject::connect(form.updates_.get(), &ShellUpdates::launcherButtonsStale, &form,
                     [&form] { form.RebuildLauncherButtons(); });
    QObject::connect(form.general_page_, &GeneralPage::proxyApplyClicked, &form, [&form] {
        form.updates_->Button5Click(form.general_page_->proxyAddress(), form.general_page_->proxyPort());
    });
}

// The pages over the model's lists, in the panel's order after "Allowed Programs", then "Updates".
AdminListPages ShellAssembler::listPages(TForm1& form, IDialogs& dialogs) {
    ShellModel& model = form.model_;
    AdminPanel& panel = *form.TestPanel;
    AdminListPages pages;
    pages.activities = new ActivitySettingsPage(model.activities, dialogs);
    panel.addPage(pages.activities, QStringLiteral("Activities"));
    // The save reads the activity lists back from disk when it rebuilds the child's page.
    QObject::connect(&form, &TForm1::listsRebuilt, pages.activities, &ActivitySettingsPage::reload);
    pages.web_filtering = new WebFilteringPage(
        {model.BlockedSiteListBox, model.DeletedBlackListBox, &model.sites, form.data_dir_}, dialogs);
    panel.addPage(pages.web_filtering, QStringLiteral("Web Filtering"));
    // "Add New Website" stays disabled until the add-website form is handed over.
    pages.approved_links = new ApprovedLinksPage(
        {model.ListBox1, model.sites, model.SuggestedSiteLinks, model.SuggestedWebsitesListBox}, dialogs);
    panel.addPage(pages.approved_links, QStringLiteral("Approved Links"));
    // An update replaces the suggested sites.
    QObject::connect(&form, &TForm1::listsRebuilt, pages.approved_links, &ApprovedLinksPage::reload);
    pages.updates = form.updates_->page();
    panel.addPage(pages.updates, QStringLiteral("Updates"));
    // Made after start-up read the settings: the pages added since show their lines too.
    pages.updates->load(model.SettingsList);
    return pages;
}

// The hourly blocked-list update, from start-up for the life of the main window, which owns it; each
// update run merges the "blacklist.ini" it fetched by the same rule.
BlacklistUpdates* ShellAssembler::blockedListUpdates(TForm1& form, IHttpClient& http,
                                                     WebFilteringPage& page) {
    ShellModel& model = form.model_;
    auto* updates = new BlacklistUpdates({model.BlockedSiteListBox, model.DeletedBlackListBox}, http,
                                         model.SettingsList, page.updateBlackListButton(), &form);
    QObject::connect(updates, &BlacklistUpdates::merged, &page, &WebFilteringPage::reload);
    QObject::connect(form.updates_.get(), &ShellUpdates::blockedListGrew, &page, &WebFilteringPage::reload);
    return updates;
}

// The windows the main window works with, in their fixed order: the password prompt, the virtual
// desktop, the about box, the "Time Is Up" box and the set-password form.
void ShellAssembler::formsOfTheWindow(TForm1& form, const ShellServices& services) {
    ShellModel& model = form.model_;
    form.PasswordCheck =
        std::make_unique<TPasswordCheck>(model.SettingsList, services.dialogs, services.caps_lock_on);
    QObject::connect(form.PasswordCheck.get(), &TPasswordCheck::alertSoundRequested, &form, [&form] {
        if (form.sounds_) form.sounds_->play(Sounds::Alert);
    });
    QObject::connect(form.PasswordCheck.get(), &TPasswordCheck::passwordAccepted, &form,
                     [&form](bool stored) { form.releaseLocks(stored); });
    QObject::connect(form.PasswordCheck.get(), &TPasswordCheck::cancelled, &form, [&form] {
        if (!form.timer_->timer().timeUp()) form.PageControl1->show();
    });
    // However the prompt closes, the browsers go on unless time is up.
    QObject::connect(form.PasswordCheck.get(), &QDialog::finished, &form,
                     [&form] { form.syncBrowserHold(); });

    form.VirtualDesktop = std::make_unique<TVirtualDesktop>(
        TVirtualDesktop::Services{services.windows, services.shell_open, services.shell_links,
                                  services.dialogs, services.display_mode},
        model.AppNameListBox, model.AppPathListBox, form.pending_shortcut_target_);
    QObject::connect(form.VirtualDesktop.get(), &TVirtualDesktop::mainWindowMinimizeRequested, &form,
                     [&form] { form.showMinimized(); });
    QObject::connect(form.VirtualDesktop.get(), &TVirtualDesktop::mainWindowMaximizeRequested, &form,
                     [&form] {
                         form.showFullScreen();
                         form.raise();
                         form.activateWindow();
                     });
    QObject::connect(form.VirtualDesktop.get(), &TVirtualDesktop::slipSoundRequested, &form, [&form] {
        if (form.sounds_) form.sounds_->play(Sounds::Slip);
    });

    form.AboutBox = std::make_unique<TAboutBox>(form.data_dir_, services.files);

    form.TimesUp = std::make_unique<TTimesUp>();
    QObject::connect(form.TimesUp.get(), &TTimesUp::resetClicked, &form,
                     [&form] { form.PasswordCheck->openNonModal(); });
    if (form.keep_boxes_) form.keep_boxes_->keep(form.TimesUp.get());

    form.SetPWForm = std::make_unique<TSetPWForm>(
        model.SettingsList, services.dialogs,
        [&form, &files = services.files] {
            return saveListFile(form.path("files/config.ini"), form.model_.SettingsList.lines(), files);
        },
        services.caps_lock_on);
    QObject::connect(form.SetPWForm.get(), &TSetPWForm::passwordSaved, &form, [&form] {
        form.showFullScreen();
        form.raise();
    });
}

// The add-website form is made at the first "Add New Website" and kept for the later ones: its capture
// browser (a renderer process of its own) costs nothing while the parent adds no site, which is nearly
// always. Made at start-up, it was also seen to stop the browser pane's first page from loading on a
// real X display.
void ShellAssembler::addWebsiteForm(AssembledShell& shell, const std::string& data_dir, IDialogs& dialogs,
                                    IFileSystem& files) {
    shell.web_snap_ = std::make_shared<std::unique_ptr<TWebSnap>>();
    QObject::connect(shell.pages_.approved_links, &ApprovedLinksPage::addWebsiteRequested, shell.form_.get(),
                     [holder = shell.web_snap_, data_dir, &navigation = *shell.navigation_,
                      &model = *shell.model_, &dialogs, &files] {
                         if (!*holder)
                             *holder = std::make_unique<TWebSnap>(data_dir, navigation, model.sites, dialogs,
                                                                  files);
                         (*holder)->exec();
                     });
    shell.pages_.approved_links->setAddWebsiteEnabled(true);
}

AssembledShell ShellAssembler::assemble(ShellServices services, const std::string& data_dir,
                                        Settings settings, ShellStage stage) {
    AssembledShell shell;
    // The model, and the rule every browser of the shell decides its navigations and requests by: the
    // data directory's address policy and the block list.
    shell.model_ = std::make_unique<ShellModel>();
    shell.navigation_ = std::make_unique<NavigationRule>(data_dir, shell.model_->BlockedSiteListBox);
    shell.request_rule_ = std::make_unique<RequestRule>(*shell.navigation_);

    // The window and its controls, then what it works with while it starts.
    shell.form_ =
        std::make_unique<TForm1>(services, data_dir, std::move(settings), *shell.model_, *shell.navigation_);
    TForm1& form = *shell.form_;
    lockingParts(form, services);
    adminPanel(form, services);
    updateSide(form, services);

    // The start-up sequence: locks, settings, layout, lists.
    form.FormCreate();

    shell.pages_ = listPages(form, services.dialogs);
    shell.blacklist_updates_ = blockedListUpdates(form, services.http, *shell.pages_.web_filtering);
    if (stage == ShellStage::StartedUp) return shell;

    formsOfTheWindow(form, services);
    shell.popup_ = std::make_unique<TPopUpForm>(data_dir, *shell.navigation_);
    form.setPopUpForm(shell.popup_.get());
    addWebsiteForm(shell, data_dir, services.dialogs, services.files);
    return shell;
}

AssembledShell::AssembledShell() = default;
AssembledShell::AssembledShell(AssembledShell&&) noexcept = default;
AssembledShell& AssembledShell::operator=(AssembledShell&&) noexcept = default;
AssembledShell::~AssembledShell() {
    reset();
}

void AssembledShell::reset() {
    // A shell moved from keeps copies of the page pointers but owns nothing.
    if (form_ && pages_.approved_links)
        QObject::disconnect(pages_.approved_links, &ApprovedLinksPage::addWebsiteRequested, nullptr, nullptr);
    if (web_snap_) web_snap_->reset();
    popup_.reset();
    pages_ = {};
    blacklist_updates_ = nullptr;
    form_.reset();
    request_rule_.reset();
    navigation_.reset();
    model_.reset();
}

AssembledShell assembleShell(ShellServices services, const std::string& data_dir, Settings settings,
                             ShellStage stage) {
    return ShellAssembler::assemble(std::move(services), data_dir, std::move(settings), stage);
}

}  // namespace tn
