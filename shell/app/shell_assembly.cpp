#include "app/shell_assembly.h"

#include "websites/popup_form.h"

namespace tn {

AssembledShell::AssembledShell(AssembledShell&&) noexcept = default;
AssembledShell& AssembledShell::operator=(AssembledShell&&) noexcept = default;
AssembledShell::~AssembledShell() = default;

void AssembledShell::reset() {
    popup_.reset();
    form_.reset();
}

AssembledShell assembleShell(ShellServices services, const std::string& data_dir, Settings settings,
                             ShellStage stage) {
    IDialogs& dialogs = services.dialogs;
    AssembledShell shell;
    shell.form_ = std::make_unique<TForm1>(std::move(services), data_dir, std::move(settings));
    shell.form_->FormCreate();
    if (stage == ShellStage::StartedUp) return shell;
    shell.form_->createForms();
    shell.popup_ = std::make_unique<TPopUpForm>(data_dir, shell.form_->navigationRule(), dialogs);
    shell.form_->setPopUpForm(shell.popup_.get());
    return shell;
}

}  // namespace tn
