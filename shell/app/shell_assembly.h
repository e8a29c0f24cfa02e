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

// The shell's windows as the program makes them, owned together. The pop-up window is destroyed
// before the main window, which refers to it. Reads like a pointer to the main window, the centre of
// everything a caller does with the shell.
class AssembledShell {
public:
    AssembledShell(AssembledShell&&) noexcept;
    AssembledShell& operator=(AssembledShell&&) noexcept;
    ~AssembledShell();

    TForm1& form() const { return *form_; }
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

    // Destroys the windows now, the pop-up window first (the main window's destructor runs its
    // FormDestroy); afterwards get() is null.
    void reset();

private:
    AssembledShell() = default;
    friend AssembledShell assembleShell(ShellServices services, const std::string& data_dir,
                                        Settings settings, ShellStage stage);

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TPopUpForm> popup_;
    AdminListPages pages_;
    BlacklistUpdates* blacklist_updates_ = nullptr;
    // Refers to the main window's model and navigation rule: destroyed first. Shared with the
    // Approved Links page's opener, which makes the form.
    std::shared_ptr<std::unique_ptr<TWebSnap>> web_snap_;
};

// Makes the shell's windows in their fixed order: the main window runs its start-up sequence
// (FormCreate), which loads the lists, and the administration panel gets the pages over them
// ("Activities", "Web Filtering", "Approved Links", "Updates"); a complete shell then gets the windows the
// main window works with (createForms) and the pop-up window, handed to the main window. data_dir ends with
// "/"; settings is the validated settings file; the services must outlive the result. The program and its
// tests assemble the shell through this one function, so no test runs a start-up of its own.
AssembledShell assembleShell(ShellServices services, const std::string& data_dir, Settings settings,
                             ShellStage stage = ShellStage::Complete);

}  // namespace tn
