/*
 * Builds the administration panel: a blue widget with a scaled background image, a row of five
 * command buttons whose clicks are passed on as signals, and a tab control whose last item "About"
 * acts as a command. addPage inserts each page before that item and keeps those that are settings
 * pages, so load and save reach each of them in the order added. layoutFor places the button row
 * from the captions' sizes, then the panel and the tabs from layoutMainTabs, so it belongs after
 * the style is set.
 */
#include "app/admin_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>

#include "core/qt/artwork.h"
#include "core/qt/page_widgets.h"
#include "core/screen_layout.h"

namespace tn {

namespace {

// The least width of a command button; a caption wider than this widens its button instead.
constexpr int kButtonWidth = 160;

}  // namespace

AdminPanel::AdminPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TestPanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    setPalette(pal);

    AdminBackground = new QLabel(this);
    AdminBackground->setObjectName(QStringLiteral("AdminBackground"));
    AdminBackground->setScaledContents(true);

    SaveSettingsButton = pageButton(this, "SaveSettingsButton", QStringLiteral("Save Settings"),
                                    QStringLiteral("Save Your Settings"));
    Button12 = pageButton(this, "Button12", QStringLiteral("Return to Tumblenest"),
                          QStringLiteral("Return to Locked Mode"));
    ExitButton = pageButton(this, "ExitButton", QStringLiteral("Exit Program"),
                            QStringLiteral("Entirely Exit the Program"));
    MinimizeButton =
        pageButton(this, "MinimizeButton", QStringLiteral("Minimize"), QStringLiteral("Minimize"));
    SpTBXButton8 = pageButton(this, "SpTBXButton8", QStringLiteral("Help"), {});
    placeButtonRow();
    connect(SaveSettingsButton, &QPushButton::clicked, this, &AdminPanel::saveClicked);
    connect(Button12, &QPushButton::clicked, this, &AdminPanel::returnToLockedClicked);
    connect(ExitButton, &QPushButton::clicked, this, &AdminPanel::exitClicked);
    connect(MinimizeButton, &QPushButton::clicked, this, &AdminPanel::minimizeClicked);
    connect(SpTBXButton8, &QPushButton::clicked, this, &AdminPanel::helpClicked);

    SpTBXTabControl1 = new QTabWidget(this);
    SpTBXTabControl1->setObjectName(QStringLiteral("SpTBXTabControl1"));
    // "About" is a command on the strip, not a page: it opens the about box and the page stays.
    about_tab_ = SpTBXTabControl1->addTab(new QWidget, QStringLiteral("About"));
    // Any other index is remembered as the last page. Choosing "About" switches back to that page
    // and then emits aboutClicked. The switch re-enters this handler with last_page_, which only
    // records it again.
    connect(SpTBXTabControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != about_tab_) {
            last_page_ = index;
            return;
        }
        SpTBXTabControl1->setCurrentIndex(last_page_);
        Q_EMIT aboutClicked();
    });
    // The panel starts hidden and is shown over the main window by its owner.
    hide();
}

void AdminPanel::addPage(QWidget* page, const QString& caption) {
    // The new page takes the "About" item's place and pushes it one to the right: with pages at 0
    // and 1 and "About" at 2, the page goes to 2 and "About" to 3.
    const int index = about_tab_;
    {
        // The insertion moves the strip's current index along; that is no click on a page.
        const QSignalBlocker quiet(SpTBXTabControl1);
        SpTBXTabControl1->insertTab(index, page, caption);
    }
    ++about_tab_;
    // Before the first page only "About" was there, and the strip kept it current: show the page.
    if (SpTBXTabControl1->currentIndex() == about_tab_) SpTBXTabControl1->setCurrentIndex(index);
    // A page that is not a SettingsPage is only shown; load and save pass it by.
    if (auto* settings_page = dynamic_cast<SettingsPage*>(page)) settings_pages_.push_back(settings_page);
}

void AdminPanel::placeButtonRow() {
    int left = 0;
    for (QPushButton* b : {SaveSettingsButton, Button12, ExitButton, MinimizeButton, SpTBXButton8}) {
        // Wide enough for the caption in the style's bold face.
        const int width = std::max(kButtonWidth, b->sizeHint().width() + 16);
        // Each button starts where the previous one ended, so the row's width is the sum of the
        // widths.
        b->setGeometry(left, 0, width, kSaveButtonHeight);
        left += width;
    }
}

void AdminPanel::layoutFor(int screen_width, int screen_height) {
    // Placed again because the caption widths depend on the style set since construction; the Save
    // button's height then gives layoutMainTabs the row's height.
    placeButtonRow();
    const MainLayout layout = layoutMainTabs(screen_width, screen_height, SaveSettingsButton->height());
    const Rect& panel = layout.test_panel;
    setGeometry(panel.left, panel.top, panel.width, panel.height);
    AdminBackground->setGeometry(0, 0, panel.width, panel.height);
    AdminBackground->setPixmap(artwork::adminBackground(panel.width, panel.height));
    const Rect& tabs = layout.admin_tabs;
    SpTBXTabControl1->setGeometry(tabs.left, tabs.top, tabs.width, tabs.height);
}

void AdminPanel::load(const Settings& settings) {
    for (SettingsPage* page : settings_pages_)
        page->load(settings);
}

void AdminPanel::save(Settings& settings) const {
    for (const SettingsPage* page : settings_pages_)
        page->save(settings);
}

}  // namespace tn
