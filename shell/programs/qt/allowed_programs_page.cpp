/*
 * Builds the Allowed Programs page: a tree of the application menu folders' subfolders and
 * shortcuts, the Add, Remove and Browse buttons, and the list of allowed program names. Each tree
 * item shows a caption but keeps the file's absolute path under Qt::UserRole, and that path is
 * what Add passes on. Adding and removing wrap the shared name and path lists in an
 * AllowedPrograms for the one call, which edits them in place, and then the name list is redrawn
 * from them.
 */
#include "programs/qt/allowed_programs_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/qt/dialogs.h"
#include "core/qt/page_widgets.h"
#include "programs/allowed_programs.h"

namespace tn {

namespace {

// How deep the shortcut tree looks into the menu folders; menus nest two or three levels at most.
constexpr int kTreeDepth = 4;

// A desktop entry's files are read for their Name only; a menu entry is a few hundred bytes.
constexpr qint64 kDesktopEntryReadLimit = 64 * 1024;

// The name a menu shows for a desktop entry: the unlocalised Name key of its [Desktop Entry] group
// (spaces around "=" ignored, the format's escapes undone); empty when there is none.
QString desktopEntryName(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Only the first 64 KiB is read; lines are split on '\n' and trimmed, so a carriage return
    // before the break goes too.
    const QList<QByteArray> lines = file.read(kDesktopEntryReadLimit).split('\n');
    bool in_entry = false;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Each group header switches whether the keys after it count; only keys under [Desktop
            // Entry] do.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The key must be exactly Name, so localised keys such as Name[fr] are passed over.
        if (!in_entry || equals < 0 || line.left(equals).trimmed() != "Name") continue;
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        QString name;
        for (qsizetype i = 0; i < value.size(); ++i) {
            // A backslash at the very end of the value is kept as it is.
            if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
                name += value[i];
                continue;
            }
            const QChar next = value[++i];
            // \s, \n and \t become a space, \r is dropped, and any other escaped character stands
            // for itself: "Text\sEditor" gives "Text Editor".
            name += next == QLatin1Char('s')   ? QStringLiteral(" ")
                    : next == QLatin1Char('n') ? QStringLiteral(" ")
                    : next == QLatin1Char('t') ? QStringLiteral(" ")
                    : next == QLatin1Char('r') ? QString()
                                               : QString(next);
        }
        // The first Name key in the group decides, even when its value is empty.
        return name.trimmed();
    }
    return {};
}

// Adds the folders and shortcuts below `folder` to `parent` (or the tree's top level), folders first.
void addTreeEntries(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& folder, int depth) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool is_folder = entry.isDir();
        if (!shortcutTreeAdmits(entry.fileName().toStdString(), is_folder)) continue;
        // With loadShortcutTree starting at depth 1, folders appear at the first three levels and
        // files down to the fourth; deeper folders are left out.
        if (is_folder && depth >= kTreeDepth) continue;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        // A desktop entry shows the name a menu shows; what is stored is still its file.
        QString caption = entry.fileName();
        // This suffix test is case-sensitive, so only a lower-case ".desktop" file gets its menu
        // name as caption.
        if (!is_folder && caption.endsWith(QStringLiteral(".desktop"))) {
            if (const QString name = desktopEntryName(entry.absoluteFilePath()); !name.isEmpty())
                caption = name;
        }
        item->setText(0, caption);
        item->setData(0, Qt::UserRole, entry.absoluteFilePath());
        if (is_folder) addTreeEntries(tree, item, entry.absoluteFilePath(), depth + 1);
    }
}

}  // namespace

AllowedProgramsPage::AllowedProgramsPage(Programs programs, IDialogs& dialogs, QWidget* parent)
    : QWidget(parent), programs_(programs), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ProgramsTAB1"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Program Permissions:"));
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);

    grid->addWidget(new QLabel(QStringLiteral("Select Programs:")), 0, 0);
    ShellTreeView1 = new QTreeWidget;
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setToolTip(QStringLiteral("Select programs here"));
    ShellTreeView1->setHeaderHidden(true);
    grid->addWidget(ShellTreeView1, 1, 0, 4, 1);
    // Every selection change, by mouse or keys, decides whether Add is enabled.
    connect(ShellTreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { ShellTreeView1Click(); });

    Button9 = pageButton(group, "Button9", QStringLiteral("Add>>"),
                         QStringLiteral("Click here to add selected program to the list"));
    Button11 = pageButton(group, "Button11", QStringLiteral("<<Remove"),
                          QStringLiteral("Click here to remove selected program"));
    SpTBXButton4 = pageButton(group, "SpTBXButton4", QStringLiteral("Browse Computer"), {});
    // Add stays disabled until a file is selected in the tree.
    Button9->setEnabled(false);
    grid->addWidget(Button9, 1, 1);
    grid->addWidget(Button11, 2, 1);
    grid->addWidget(SpTBXButton4, 3, 1);
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(SpTBXButton4, &QPushButton::clicked, this, [this] { SpTBXButton4Click(); });

    grid->addWidget(new QLabel(QStringLiteral("Allowed Programs:")), 0, 2);
    AppNameListBox = new QListWidget;
    AppNameListBox->setObjectName(QStringLiteral("AppNameListBox"));
    AppNameListBox->setToolTip(
        QStringLiteral("A button is created on the Software tab for each program in this list"));
    grid->addWidget(AppNameListBox, 1, 2, 4, 1);
    // Row 4 takes the spare height, which keeps the three buttons at the top.
    grid->setRowStretch(4, 1);
    refreshPrograms();
}

void AllowedProgramsPage::refreshPrograms() {
    // The selected row is kept when it still exists after the list is redrawn.
    const int row = AppNameListBox->currentRow();
    AppNameListBox->clear();
    // Every name is listed, paired or not, so the parent sees what the file holds.
    for (const std::string_view name : programs_.names)
        AppNameListBox->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (row >= 0 && row < AppNameListBox->count()) AppNameListBox->setCurrentRow(row);
}

void AllowedProgramsPage::loadShortcutTree() {
    ShellTreeView1->clear();
    for (const std::string& folder : programMenuFolders())
        addTreeEntries(ShellTreeView1, nullptr, QString::fromStdString(folder), 1);
    // A fresh tree has no selection, so Add is disabled again.
    Button9->setEnabled(false);
}

void AllowedProgramsPage::ShellTreeView1Click() {
    const QTreeWidgetItem* item = ShellTreeView1->currentItem();
    if (!item) return;
    const QFileInfo info(item->data(0, Qt::UserRole).toString());
    // A path that is neither, such as one removed since the tree was filled, leaves the button as
    // it was.
    if (info.isFile()) Button9->setEnabled(true);
    if (info.isDir()) Button9->setEnabled(false);
}

void AllowedProgramsPage::addProgram(const std::string& picked_path) {
    // The wrapper edits the referenced name and path lists in place.
    AllowedPrograms programs(programs_.names, programs_.paths);
    const AllowedPrograms::AddResult result = programs.add(picked_path, programs_.links);
    // A message shows even when nothing was added, as for a duplicate name.
    if (!result.message.empty()) dialogs_.information(this, QString::fromStdString(result.message));
    if (result.added) refreshPrograms();
}

void AllowedProgramsPage::Button9Click() {
    const QTreeWidgetItem* item = ShellTreeView1->currentItem();
    if (!item) return;
    const QString path = item->data(0, Qt::UserRole).toString();
    // Checked again because the file may have gone since it was selected.
    if (!QFileInfo(path).isFile()) return;
    addProgram(path.toStdString());
}

void AllowedProgramsPage::Button11Click() {
    const int row = AppNameListBox->currentRow();
    AllowedPrograms programs(programs_.names, programs_.paths);
    // No selected row (-1) becomes no index, and then nothing is removed; the list is redrawn
    // either way.
    programs.remove(row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt);
    refreshPrograms();
}

void AllowedProgramsPage::SpTBXButton4Click() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents folder does not exist.
    const QString folder = QDir(documents).exists() ? documents : QDir::homePath();
    // Linux programs carry no ".exe": every file is offered first.
    const auto file = dialogs_.openFile(
        this, folder,
        QStringLiteral("All files (*);;Excecutable files (*.exe);;Link files (*.lnk *.desktop)"));
    // A cancelled dialog adds nothing.
    if (!file) return;
    addProgram(file->toStdString());
}

}  // namespace tn
