#pragma once

#include <memory>
#include <string>

#include "app/main_form.h"
#include "core/settings.h"

namespace tn {

class TPopUpForm;
class ActivitySettingsPage;
class WebFilteringPage;
class ApprovedLinksPage;
class UpdatesPage;
class BlacklistUpdates;
class TWebSnap;
class ShellAssembler;
class NavigationRule;
class RequestRule;

// The administration panel's pages that edit the model's lists, added after the main window's own
// pages in the panel's order. The panel owns them.
struct AdminListPages {
    ActivitySettingsPage* activities = nullptr;   // "Activities"
    WebFilteringPage* web_filtering = nullptr;    // "Web Filtering"
    ApprovedLinksPage* approved_links = nullptr;  // "Approved Links"
    UpdatesPage* updates = nullptr;               // "Updates"
};

// How far assembleShell goes: the main window and its start-up sequence only, or the whole shell.
enum class ShellStage { StartedUp, Complete };

// The shell as the program makes it, owned together: the model, the navigation rule and the windows.
// The pop-up window is destroyed before the main window, which refers to it, and the model and the
// rule after it. Reads like a pointer to the main window, the centre of everything a caller does with
// the shell.
class AssembledShell {
public:
    AssembledShell(AssembledShell&&) noexcept;
    AssembledShell& operator=(AssembledShell&&) noexcept;
    ~AssembledShell();

    TForm1& form() const { return *form_; }
    ShellModel& model() const { return *model_; }
    // The rule every browser of the shell decides its navigations by.
    const NavigationRule& navigationRule() const { return *navigation_; }
    // Null unless the shell was assembled completely.
    TPopUpForm* popup() const { return popup_.get(); }
    // The "Add Website" form, made at the first "Add New Website" and kept; null before.
    TWebSnap* webSnap() const { return web_snap_ ? web_snap_->get() : nullptr; }

    TForm1* operator->() const { return form_.get(); }
    TForm1& operator*() const { return *form_; }
    TForm1* get() const { return form_.get(); }
    // The list pages of the administration panel, owned by it; all null after reset().
    const AdminListPages& pages() const { return pages_; }
    // The hourly blocked-list update, owned by the main window; null after reset().
    BlacklistUpdates* blacklistUpdates() const { return blacklist_updates_; }

    // Destroys the shell now, the pop-up window first (the main window's destructor runs its
    // FormDestroy), the model last; afterwards get() is null.
    void reset();

private:
    AssembledShell();
    friend class ShellAssembler;

    std::unique_ptr<ShellModel> model_;
    std::unique_ptr<NavigationRule> navigation_;
    // The same rule for every request of every browser (request_guard.h).
    std::unique_ptr<RequestRule> request_rule_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TPopUpForm> popup_;
    AdminListPages pages_;
    BlacklistUpdates* blacklist_updates_ = nullptr;
    // Refers to the main window's model and navigation rule: destroyed first. Shared with the
    // Approved Links page's opener, which makes the form.
    std::shared_ptr<std::unique_ptr<TWebSnap>> web_snap_;
};

// Makes the shell in its start-up order: the model and the navigation rule; the main window with its
// controls, the desktop policy and the parental session, the administration panel with its first pages
// ("General", "Timer", "Allowed Programs") and the update side; the start-up sequence (FormCreate), which
// loads the lists; the pages over them ("Activities", "Web Filtering", "Approved Links", "Updates") and
// the hourly blocked-list update. A complete shell then gets the windows the main window works with
// (password prompt, virtual desktop, about box, "Time Is Up" box, set-password form), the pop-up window
// and the add-website form. data_dir ends with "/"; settings is the validated settings file; the services
// must outlive the result. The program and its tests assemble the shell through this one function, so no
// test runs a start-up of its own.
AssembledShell assembleShell(ShellServices services, const std::string& data_dir, Settings settings,
                             ShellStage stage = ShellStage::Complete);

}  // namespace tn
