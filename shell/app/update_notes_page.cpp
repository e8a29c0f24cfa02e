/*
 * A page showing the most recent update's notes, read-only, and optionally the window's error log
 * beneath them. It keeps a reference to the summary list, so reload re-reads the current lines;
 * the list must outlive the page.
 */
#include "app/update_notes_page.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tn {

UpdateNotesPage::UpdateNotesPage(const TextList& summary, QPlainTextEdit* error_log, QWidget* parent)
    : QWidget(parent), summary_(summary) {
    setObjectName(QStringLiteral("UpdatesTAB1"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Update Settings"));
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);

    UpdateSummary = new QPlainTextEdit;
    UpdateSummary->setObjectName(QStringLiteral("UpdateSummary"));
    UpdateSummary->setReadOnly(true);
    UpdateSummary->setToolTip(QStringLiteral("These are the notes from the most recent update"));
    layout->addWidget(UpdateSummary, 1);
    if (error_log) {
        // Adding reparents the log into the group. It is shown here because it may have been
        // hidden before.
        layout->addWidget(error_log, 1);
        error_log->show();
    }
    reload();
}

void UpdateNotesPage::reload() {
    QStringList lines;
    for (const std::string_view line : summary_)
        lines.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    // Lines are joined with '\n', so an empty summary gives an empty box.
    UpdateSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace tn
