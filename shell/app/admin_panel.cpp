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

constexpr int kButtonWidth = 160;

}  // namespace

AdminPanel::AdminPanel(QWidget* parent, Hooks hooks) : QWidget(parent), hooks_(std::move(hooks)) {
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
    connect(SaveSettingsButton, &QPushButton::clicked, this, [this] { hooks_.save(); });
    connect(Button12, &QPushButton::clicked, this, [this] { hooks_.return_to_locked(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { hooks_.exit(); });
    connect(MinimizeButton, &QPushButton::clicked, this, [this] { hooks_.minimize(); });
    connect(SpTBXButton8, &QPushButton::clicked, this, [this] {
        if (hooks_.help) hooks_.help();
    });

    SpTBXTabControl1 = new QTabWidget(this);
    SpTBXTabControl1->setObjectName(QStringLiteral("SpTBXTabControl1"));
    // "About" is a command on the strip, not a page: it opens the about box and the page stays.
    about_tab_ = SpTBXTabControl1->addTab(new QWidget, QStringLiteral("About"));
    connect(SpTBXTabControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != about_tab_) {
            last_page_ = index;
            return;
        }
        SpTBXTabControl1->setCurrentIndex(last_page_);
        if (hooks_.about) hooks_.about();
    });
    hide();
}

void AdminPanel::addPage(QWidget* page, const QString& caption, Collect collect) {
    const int index = about_tab_;
    {
        // The insertion moves the strip's current index along; that is no click on a page.
        const QSignalBlocker quiet(SpTBXTabControl1);
        SpTBXTabControl1->insertTab(index, page, caption);
    }
    ++about_tab_;
    // Before the first page only "About" was there, and the strip kept it current: show the page.
    if (SpTBXTabControl1->currentIndex() == about_tab_) SpTBXTabControl1->setCurrentIndex(index);
    if (collect) collects_.push_back(std::move(collect));
}

void AdminPanel::placeButtonRow() {
    int left = 0;
    for (QPushButton* b : {SaveSettingsButton, Button12, ExitButton, MinimizeButton, SpTBXButton8}) {
        // Wide enough for the caption in the style's bold face.
        const int width = std::max(kButtonWidth, b->sizeHint().width() + 16);
        b->setGeometry(left, 0, width, kSaveButtonHeight);
        left += width;
    }
}

void AdminPanel::layoutFor(int screen_width, int screen_height) {
    placeButtonRow();
    const MainLayout layout = layoutMainTabs(screen_width, screen_height, SaveSettingsButton->height());
    const Rect& panel = layout.test_panel;
    setGeometry(panel.left, panel.top, panel.width, panel.height);
    AdminBackground->setGeometry(0, 0, panel.width, panel.height);
    AdminBackground->setPixmap(artwork::adminBackground(panel.width, panel.height));
    const Rect& tabs = layout.admin_tabs;
    SpTBXTabControl1->setGeometry(tabs.left, tabs.top, tabs.width, tabs.height);
}

AdminChecks AdminPanel::checks() const {
    AdminChecks c;
    for (const Collect& collect : collects_)
        collect(c);
    return c;
}

}  // namespace tn
