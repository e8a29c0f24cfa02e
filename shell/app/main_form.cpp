#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>

#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "app/about_box.h"
#include "app/admin_panel.h"
#include "app/general_page.h"
#include "app/shell_updates.h"
#include "core/list_file.h"
#include "core/qt/application_filter.h"
#include "core/qt/artwork.h"
#include "core/qt/dialogs.h"
#include "core/qt/leopard_style.h"
#include "core/screen_layout.h"
#include "lockdown/desktop_policy.h"
#include "lockdown/parental_session.h"
#include "lockdown/qt/volume_control.h"
#include "model/model_files.h"
#include "programs/allowed_programs.h"
#include "programs/qt/allowed_programs_page.h"
#include "programs/qt/launcher_buttons.h"
#include "programs/qt/virtual_desktop.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/timer_page.h"
#include "timer/qt/times_up.h"
#include "updates/update_texts.h"
#include "websites/navigation_rule.h"
#include "websites/qt/browser_pane.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/highlight_image.h"
#include "websites/qt/link_panel_view.h"
#include "websites/qt/popup_form.h"
#include "websites/qt/request_guard.h"
#include "websites/qt/web_engine.h"

namespace tn {

namespace {
constexpr int kGearsSize = 27;
constexpr int kQuestionmarkSize = 32;
// The countdown sits on the strip right of the logo.
constexpr int kTimeLabelLeft = 300;
constexpr int kTimeLabelTop = 10;

// The child leaves the activities browser (another tab, or its Home picture): an activity spinning in a
// loop would keep its renderer busy for good, and is ended.
void leaveActivity(QWebEngineView* activities) {
    if (auto* page = qobject_cast<ShellWebPage*>(activities->page())) page->endIfUnresponsive();
}

}  // namespace

TForm1::TForm1(ShellServices services, std::string data_dir, Settings settings, ShellModel& model,
               const NavigationRule& navigation, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      data_dir_(std::move(data_dir)),
      pending_settings_(std::move(settings)),
      model_(model),
      navigation_(navigation) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("TBNX"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    setPalette(pal);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(artwork::logo());
    Image2->setGeometry(0, 0, 290, 74);

    auto* gears = new THighlightImage(this);
    connect(gears, &THighlightImage::clicked, this, [this] { GearsClick(); });
    Gears = gears;
    Gears->setObjectName(QStringLiteral("Gears"));
    Gears->setPixmap(artwork::gears(kGearsSize));
    Gears->setFixedSize(kGearsSize, kGearsSize);
    Gears->setCursor(Qt::PointingHandCursor);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    PageControl1->tabBar()->setExpanding(true);
    SpTBXTabSheet1 = new QWidget;
    SpTBXTabSheet3 = new QWidget;
    SpTBXTabSheet2 = new QWidget;
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    launcher_ = std::make_unique<LauncherButtons>(Panel1, 1);
    connect(launcher_.get(), &LauncherButtons::clicked, this, [this](std::size_t index) { Launch(index); });
    PageControl1->addTab(SpTBXTabSheet1, QStringLiteral("World Wide Web"));
    PageControl1->addTab(SpTBXTabSheet3, QStringLiteral("Software"));
    PageControl1->addTab(SpTBXTabSheet2, QStringLiteral("Activities"));

    const auto fill = [](QWidget* page, QWidget* content) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    };
    fill(SpTBXTabSheet3, Panel1);
    // Pop-ups follow the saved setting: the General page writes its box into the settings before
    // every save.
    browser_ = new BrowserPane(data_dir_, navigation_, model_.SettingsList);
    browser_->setObjectName(QStringLiteral("BrowserPane"));
    fill(SpTBXTabSheet1, browser_);

    // The activities browser opens no window at all and shows no context menu.
    ActivitiesWebBrowser = new QWebEngineView;
    ActivitiesWebBrowser->setObjectName(QStringLiteral("ActivitiesWebBrowser"));
    ActivitiesWebBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // A profile of its own gives it a renderer of its own: a page of the pane spinning in a loop
    // cannot leave the activities blank.
    auto* activities_page = new ShellWebPage(activitiesWebProfile(), navigation_, ActivitiesWebBrowser);
    // A renderer that crashed or was killed would leave the tab empty: the activities page comes back.
    // While the browsers are held that waits until they are let go.
    connect(activities_page, &QWebEnginePage::renderProcessTerminated, this, [this, activities_page] {
        QTimer::singleShot(0, this, [this, activities_page] {
            if (activities_page->held()) {
                activities_home_when_let_go_ = true;
                return;
            }
            ActivitiesWebBrowser->load(
                QUrl::fromLocalFile(QString::fromStdString(activitiesPagePath(data_dir_))));
        });
    });
    connect(activities_page, &ShellWebPage::heldChanged, this, [this](bool held) {
        if (held || !activities_home_when_let_go_) return;
        activities_home_when_let_go_ = false;
        ActivitiesWebBrowser->load(
            QUrl::fromLocalFile(QString::fromStdString(activitiesPagePath(data_dir_))));
    });
    ActivitiesWebBrowser->setPage(activities_page);
    fill(SpTBXTabSheet2, ActivitiesWebBrowser);

    createWebsiteControls();

    HomeImage = new THighlightImage(this);
    HomeImage->setObjectName(QStringLiteral("HomeImage"));
    HomeImage->setToolTip(QStringLiteral("Click here to go to the Activities Homepage"));
    HomeImage->hide();
    // The picture brings the activities browser back to the activities page.
    connect(HomeImage, &THighlightImage::clicked, this, [this] {
        leaveActivity(ActivitiesWebBrowser);
        ActivitiesWebBrowser->load(
            QUrl::fromLocalFile(QString::fromStdString(activitiesPagePath(data_dir_))));
    });
    VirtualDesktopImage = new THighlightImage(this);
    VirtualDesktopImage->setObjectName(QStringLiteral("VirtualDesktopImage"));
    VirtualDesktopImage->setToolTip(QStringLiteral("Click here to display the virtual desktop"));
    VirtualDesktopImage->hide();
    connect(VirtualDesktopImage, &THighlightImage::clicked, this, [this] { VirtualDesktopImageClick(); });
    QuestionmarkImage = new THighlightImage(this);
    QuestionmarkImage->setObjectName(QStringLiteral("QuestionmarkImage"));
    QuestionmarkImage->setToolTip(QStringLiteral("About Tumblenest"));
    QuestionmarkImage->setPixmap(artwork::questionMark(kQuestionmarkSize));
    QuestionmarkImage->setFixedSize(kQuestionmarkSize, kQuestionmarkSize);
    connect(QuestionmarkImage, &THighlightImage::clicked, this, [this] { QuestionmarkImageClick(); });
    time_up_gate_ = new TimeUpInputGate(this, {Gears});

    timer_ = new TimerControls(this);
    timer_->setObjectName(QStringLiteral("TimerControls"));
    connect(timer_, &TimerControls::tickSoundDue, this, [this] {
        if (sounds_) sounds_->play(Sounds::Tick);
    });
    connect(timer_, &TimerControls::timeRanOut, this, [this] { timeUp(); });
    connect(timer_, &TimerControls::changed, this, [this] { syncTimerButton(); });
    timer_->TimeLabel->move(kTimeLabelLeft, kTimeLabelTop);
    volume_ = new VolumeControlView(this, services_.wave_out, model_.SettingsList);
    volume_->setObjectName(QStringLiteral("VolumeControlView"));
    DelayLockdouwnW7 = new QTimer(this);
    DelayLockdouwnW7->setObjectName(QStringLiteral("DelayLockdouwnW7"));
    DelayLockdouwnW7->setInterval(1000);
    DelayLockdouwnW7->setSingleShot(true);
    connect(DelayLockdouwnW7, &QTimer::timeout, this, [this] {
        if (policy_) policy_->DelayLockdouwnW7Timer();
    });
    CheckPWTimer = new QTimer(this);
    CheckPWTimer->setObjectName(QStringLiteral("CheckPWTimer"));
    CheckPWTimer->setInterval(1);
    connect(CheckPWTimer, &QTimer::timeout, this, [this] { CheckPWTimerTimer(); });

    // The tab strip's clicks; the tab control itself switches the page.
    connect(PageControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        switch (index) {
            case 0:
                SpTBXTabItem1Click();
                break;
            case 1:
                SpTBXTabItem3Click();
                break;
            case 2:
                SpTBXTabItem2Click();
                break;
            default:
                break;
        }
    });
}

void TForm1::createWebsiteControls() {
    CarouselView::Hooks hooks;
    hooks.link_scroll_checked = [this] { return general_page_->linkScrollChecked(); };
    hooks.popup_context = [this] {
        return PopUpContext{general_page_->largeLinkPopUpChecked(),
                            PasswordCheck && PasswordCheck->isVisible()};
    };
    hooks.paint_background = [this](QPainter& p, const QRect& area) {
        p.drawPixmap(area, background(), area);
    };
    carousel_ = new CarouselView(this, data_dir_, model_.SettingsList, std::move(hooks));
    carousel_->setObjectName(QStringLiteral("Carousel"));
    connect(carousel_, &CarouselView::openRequested, this,
            [this](const std::string& url) { browser_->navigate(url); });
    connect(carousel_, &CarouselView::linkPanelRequested, this, [this] {
        link_panel_->show();
        link_panel_->raise();
    });

    ErrorMessageMemo = new QPlainTextEdit(this);
    ErrorMessageMemo->setObjectName(QStringLiteral("ErrorMessageMemo"));
    ErrorMessageMemo->setReadOnly(true);
    ErrorMessageMemo->hide();  // shown on the administration panel

    link_panel_ = new LinkPanelView(this, model_.sites, data_dir_);
    connect(link_panel_, &LinkPanelView::openRequested, this,
            [this](const std::string& url) { browser_->navigate(url); });
    connect(link_panel_, &LinkPanelView::errorLineLogged, this, [this](const std::string& line) {
        ErrorMessageMemo->appendPlainText(QString::fromStdString(line));
    });
    connect(link_panel_, &LinkPanelView::messageRequested, this, [this](const std::string& message) {
        services_.dialogs.information(this, QString::fromStdString(message));
    });
}

const QPixmap& TForm1::background() {
    if (background_.size() != size()) {
        background_ = QPixmap(size());
        QPainter bp(&background_);
        artwork::paintBackground(bp, rect());
    }
    return background_;
}

void TForm1::setPopUpForm(TPopUpForm* popup) {
    popup_ = popup;
    browser_->setPopUpForm(popup);
}

void TForm1::rebuildActivities() {
    const ActivitiesRebuild result = rebuildActivitiesPage(data_dir_, model_.activities, services_.files);
    for (const auto& line : result.error_lines)
        ErrorMessageMemo->appendPlainText(QString::fromStdString(line));
    // The previous page stays in place; the parent learns why the new one could not be made.
    if (!result.page_written) services_.dialogs.information(this, QString::fromStdString(result.failure));
}

void TForm1::closePopUp() {
    if (popup_ && popup_->isVisible()) popup_->SpTBXButton1Click();
}

void TForm1::SpTBXTabItem1Click() {
    leaveActivity(ActivitiesWebBrowser);
    HomeImage->hide();
    if (sounds_) sounds_->play(Sounds::Slip);
    VirtualDesktopImage->hide();
    carousel_->setScrollTimerEnabled(model_.SettingsList.yes(setting::kLinkScrolling));
    carousel_->setVisible(true);
}

void TForm1::SpTBXTabItem2Click() {
    browser_->left();
    link_panel_->hide();
    VirtualDesktopImage->hide();
    if (sounds_) sounds_->play(Sounds::Slip);
    HomeImage->show();
    carousel_->setScrollTimerEnabled(false);
    carousel_->setVisible(false);
    closePopUp();
}

void TForm1::SpTBXTabItem3Click() {
    browser_->left();
    leaveActivity(ActivitiesWebBrowser);
    HomeImage->hide();
    link_panel_->hide();
    if (sounds_) sounds_->play(Sounds::Slip);
    VirtualDesktopImage->show();
    carousel_->setScrollTimerEnabled(false);
    carousel_->setVisible(false);
    closePopUp();
    RebuildLauncherButtons();
}

void TForm1::RebuildLauncherButtons() {
    launcher_->rebuild(AllowedPrograms(model_.AppNameListBox, model_.AppPathListBox));
}

void TForm1::Launch(std::size_t index) {
    const AllowedPrograms programs(model_.AppNameListBox, model_.AppPathListBox);
    if (index >= programs.count()) return;
    // The virtual desktop starts the program, or brings it to the front while it still runs; it is
    // shown all the same.
    if (VirtualDesktop) VirtualDesktop->launchFromShell(std::string(programs.path(index)));
    showMinimized();
    if (sounds_) sounds_->play(Sounds::Slip);
    if (VirtualDesktop) VirtualDesktop->open();
}

void TForm1::VirtualDesktopImageClick() {
    showMinimized();
    if (VirtualDesktop) VirtualDesktop->open();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormCreate() {
    if (created_) return;
    created_ = true;

    setWindowTitle(QStringLiteral("Tumblenest"));
    session_->lockAtStart();
    locked_ = true;
    model_.SettingsList = std::move(pending_settings_);
    const Settings& s = model_.SettingsList;

    services_.desktop.minimizeAll();
    qApp->setStyleSheet(leopardStyleSheet());
    programs_page_->loadShortcutTree();

    filter_ = new ApplicationFilter(this);
    qApp->installEventFilter(filter_);
    keep_boxes_ = new KeepBoxesShown(this);

    const QSize screen = QGuiApplication::primaryScreen()->size();
    const MainLayout layout = layoutMainTabs(screen.width(), screen.height());
    const Rect& pc = layout.page_control;
    PageControl1->setGeometry(pc.left, pc.top, pc.width, pc.height);
    // The three tabs share the strip equally, each at most 1000 pixels wide.
    // Each tab's border takes 2 pixels of its share; no padding or margin, so three always fit.
    const int tab_width = std::min(pc.width / PageControl1->count(), 1000) - 2;
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->setStyleSheet(
        QStringLiteral(
            "QTabBar::tab { height: %1px; width: %2px; padding: 0px; margin: 0px; font-family: Arial, "
            "\"Liberation Sans\", sans-serif; font-weight: bold; font-size: %3pt; }")
            .arg(layout.tab_height)
            .arg(tab_width)
            .arg(std::max(8, layout.tab_height * 2 / 5)));
    QuestionmarkImage->move(1, screen.height() - QuestionmarkImage->height());
    TestPanel->layoutFor(screen.width(), screen.height());

    TestPanel->load(s);
    updates_->startUp();
    carousel_->layout(screen.width(), screen.height());
    link_panel_->layoutFor(screen.width());
    // The two pictures take the carousel's place when it is hidden: as high as a thumbnail, at the
    // left arrow, keeping their proportions inside boxes 54 and 126 wide.
    const int strip = carousel_->slotHeight();
    const int left = carousel_->LeftArrow->x();
    volume_->slider()->resize(VolumeControlView::kWidth, strip);
    HomeImage->setGeometry(left, 8, 54, strip);
    HomeImage->setPixmap(artwork::house(54, strip));
    VirtualDesktopImage->setGeometry(left, 0, 126, strip);
    VirtualDesktopImage->setPixmap(artwork::desktop(std::min(126, strip * 4 / 3), strip));

    session_->setCtrlAltDelDisabled(s.yes(setting::kDisableCtrlAltDel));

    // The play timer arms itself when the parent asked for it at every start.
    const StartupArming arming =
        timer_->timer().armAtStartup(model_.SettingsList.line(setting::kTimerAtEveryStart),
                                     model_.SettingsList.line(setting::kTimerLength));
    timer_page_->showArming(arming);
    timer_->sync();

    volume_->setShown(s.yes(setting::kShowVolumeControl));
    (void)volume_->setPositionFromSettings(model_.SettingsList.line(setting::kVolumePosition));
    carousel_->setScrollTimerEnabled(s.yes(setting::kLinkScrolling));

    loadModelLists(model_, data_dir_, services_.files);
    updates_->listsLoaded();
    sounds_ = std::make_unique<Sounds>(services_.sound_system, data_dir_);

    rebuildActivities();
    programs_page_->refreshPrograms();

    browser_->navigateHome();
    ActivitiesWebBrowser->load(QUrl::fromLocalFile(QString::fromStdString(activitiesPagePath(data_dir_))));

    carousel_->load(model_.sites);
    RebuildLauncherButtons();
    sounds_->play(Sounds::Bass);
    link_panel_->Button17Click();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only what the window system reports: the shell's own minimising is on purpose.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) scheduleCoverCheck();
}

bool TForm1::coverRequired() const {
    // The virtual desktop keeps the programs the child started in view, over the minimised window.
    return locked_ && !closing_ && isVisible() && !(VirtualDesktop && VirtualDesktop->isVisible());
}

void TForm1::scheduleCoverCheck() {
    if (cover_check_pending_) return;
    cover_check_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        cover_check_pending_ = false;
        checkCover();
    });
}

void TForm1::checkCover() {
    if (!coverRequired()) return;
    if (isMinimized() || !isFullScreen()) {
        showFullScreen();
        raise();
        activateWindow();
    }
    services_.desktop.reclaimCover();
}

void TForm1::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Rectangle by rectangle: a moving carousel leaves a few thin columns to repaint, and one copy over
    // their bounding box would be split across the paint threads (waking them at every frame) for
    // what is a few hundred pixels.
    for (const QRect& r : event->region())
        p.drawPixmap(r, background(), r);
}

void TForm1::FormShow() {
    RebuildLauncherButtons();
    placeTopRight();
    // The first-run password check runs at the first tick after the first show.
    if (!password_checked_) {
        password_checked_ = true;
        services_.desktop.watchCover(winId(), [this] { scheduleCoverCheck(); });
        CheckPWTimer->start();
    }
}

void TForm1::FormActivate() {
    placeTopRight();
}

void TForm1::placeTopRight() {
    const int w = QGuiApplication::primaryScreen()->size().width();
    const TopRightPlacement place = tn::placeTopRight(w, Gears->width(), VolumeControlView::kWidth);
    Gears->move(place.gears_left, 0);
    volume_->slider()->move(place.volume_left, 0);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The child must have no way to close the shell: a window manager's close request (its close
    // key, a task-bar menu) is refused. Closing from outside goes through closeFromOutside().
    event->ignore();
}

void TForm1::closeFromOutside() {
    closing_ = true;
    locked_ = false;
    FormClose();
    terminateOnce();
}

void TForm1::terminateOnce() {
    if (terminating_) return;
    terminating_ = true;
    services_.terminate();
}

bool TForm1::restartPending() const {
    return !model_.RestartMemo.empty() && model_.RestartMemo[0] == "yes";
}

void TForm1::RestartThroughUpdater() {
    // Marked first, so that no later handler of this process starts the updater a second time.
    if (model_.RestartMemo.empty()) model_.RestartMemo.append({});
    model_.RestartMemo.set(0, "Already Restarting");
    // The updater ends what is left of this process, swaps the executable and starts it again; if it
    // cannot start, the shell ends all the same and nothing is reported.
    (void)services_.shell_open.open({}, path("update"), {}, {});
    terminateOnce();
}

void TForm1::FormClose() {
    session_->close([this] {
        // A failed write keeps the previous file. Nobody is left to tell on screen, so the session's
        // log says which file and why: the changes made since the last save are lost.
        const std::string config = path("files/config.ini");
        if (const std::error_code error =
                saveListFile(config, model_.SettingsList.lines(), services_.files)) {
            std::fprintf(stderr,
                         "tumblenest: the settings were not saved at close: %s could not be written (%s); "
                         "it keeps its previous content\n",
                         config.c_str(), error.message().c_str());
        }
    });
    if (restartPending()) {
        // The updater swaps in the new executable and leaves the shell ended.
        (void)writeRestartFile(data_dir_, false, services_.files);
        RestartThroughUpdater();
    }
}

void TForm1::FormDestroy() {
    if (filter_) qApp->removeEventFilter(filter_);
    delete keep_boxes_;
    keep_boxes_ = nullptr;
    launcher_.reset();
    services_.keyboard_hook.FreeHook();
}

void TForm1::ExitButtonClick() {
    if (!services_.dialogs.confirm(this, QStringLiteral("Are you sure you want to exit Tumblenest?"))) return;
    if (sounds_) sounds_->play(Sounds::Exit);
    // A save that fails keeps the shell open: the parent has been told which file, and nothing the
    // parent changed is lost.
    if (!SaveSettingsButtonClick()) return;
    model_.ListBox1 = joinSiteRecords(model_.sites);
    if (const auto error = saveListFile(path("files/sites.ini"), model_.ListBox1, services_.files)) {
        services_.dialogs.information(
            this,
            QStringLiteral("The site list could not be saved to \"files/sites.ini\": %1.\n\nThe previous "
                           "file was kept and Tumblenest stays open, so that no change is lost.")
                .arg(QString::fromStdString(error.message())));
        return;
    }
    if (restartPending()) {
        (void)writeRestartFile(data_dir_, false, services_.files);
        RestartThroughUpdater();
    } else {
        terminateOnce();
    }
}

void TForm1::MinimizeButtonClick() {
    showMinimized();
}

}  // namespace tn
