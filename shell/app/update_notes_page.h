#pragma once

#include <QWidget>

#include "core/text_list.h"

class QPlainTextEdit;

namespace tn {

// The administration panel's "Updates" page `UpdatesTAB1`, as far as the shell has it so far: the
// notes of the most recent update (UpdateSummary, from "files/summary.ini") and the error log
// (ErrorMessageMemo), where the builders of the activities page and the large link panel report what
// they could not use. Both are read-only.
class UpdateNotesPage final : public QWidget {
    Q_OBJECT
public:
    // error_log: the main window's ErrorMessageMemo, which the page takes into its layout and shows.
    UpdateNotesPage(const TextList& summary, QPlainTextEdit* error_log, QWidget* parent = nullptr);

    // Shows UpdateSummary again after an update refilled it.
    void reload();

private:
    const TextList& summary_;
    QPlainTextEdit* UpdateSummary = nullptr;
};

}  // namespace tn
