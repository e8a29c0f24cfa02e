#include "programs/qt/virtual_desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "core/qt/artwork.h"
#include "core/qt/dialogs.h"
#include "programs/allowed_programs.h"
#include "programs/qt/launcher_buttons.h"

namespace tn {
namespace {

constexpr int kExitButtonWidth = 41;
constexpr int kExitButtonHeight = 33;
constexpr int kExitButtonMargin = 2;  // from the right edge
// The launcher's first row leaves the top row to "X".
constexpr int kFirstLauncherRow = 2;
constexpr int kKeepInPlaceInterval = 3000;
constexpr int kDelayedStartInterval = 1000;
constexpr int kRestoreInterval = 3000;
constexpr int kStartWait = 500;  // before the delayed start, and before it forgets the target
// How often the holes follow the program windows: often enough that a window being moved keeps its
// clicks, seldom enough that listing the windows costs next to nothing.
constexpr int kHoleInterval = 200;
// Between the lowest button and the programs' windows.
constexpr int kStripMargin = 4;

void paintBackdrop(QWidget& widget, QPixmap& backdrop, const QRect& area) {
    if (backdrop.size() != widget.size()) {
        backdrop = QPixmap(widget.size());
        QPainter painter(&backdrop);
        artwork::paintBackground(painter, backdrop.rect());
    }
    QPainter painter(&widget);
    painter.drawPixmap(area, backdrop, area);
}

// The floor under the programs' windows: drawn like the virtual desktop, it swallows every click that
// no program's window takes. It never takes the focus, so a click on it leaves the program's keyboard
// where it was.
class Floor final : public QWidget {
public:
    Floor()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("VirtualDesktopFloor"));
        setWindowTitle(QStringLiteral("Brightwing Virtual Desktop Floor"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void closeEvent(QCloseEvent* event) override {
        // The window manager's close requests are refused; the virtual desktop hides it.
        if (event->spontaneous()) event->ignore();
    }
    void paintEvent(QPaintEvent* event) override { paintBackdrop(*this, backdrop_, event->rect()); }

private:
    QPixmap backdrop_;
};

}  // namespace

TVirtualDesktop::TVirtualDesktop(Services services, TextList& names, TextList& paths,
                                 std::string& pending_target, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      services_(services),
      names_(names),
      paths_(paths),
      pending_target_(pending_target),
      titles_(services.windows, &TVirtualDesktop::ownWindow,
              [this](const IWindows::Window& window) { return ownerOf(window); }),
      floor_(std::make_unique<Floor>()) {
    setObjectName(QStringLiteral("VirtualDesktop"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // paintEvent draws the whole surface.
    setAttribute(Qt::WA_OpaquePaintEvent);

    ExitButton = new QPushButton(QStringLiteral("X"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setFixedSize(kExitButtonWidth, kExitButtonHeight);
    ExitButton->setToolTip(QStringLiteral("Close the virtual desktop and return to Tumblenest"));
    connect(ExitButton, &QPushButton::clicked, this, [this] { ExitButtonClick(); });
    placeExitButton();
    launcher_ = std::make_unique<LauncherButtons>(this, kFirstLauncherRow);
    connect(launcher_.get(), &LauncherButtons::clicked, this,
            [this](std::size_t index) { launchClick(index); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kKeepInPlaceInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    DelayTimer = new QTimer(this);
    DelayTimer->setObjectName(QStringLiteral("DelayTimer"));
    DelayTimer->setInterval(kDelayedStartInterval);
    connect(DelayTimer, &QTimer::timeout, this, [this] { DelayTimerTimer(); });

    RestoreTimer = new QTimer(this);
    RestoreTimer->setObjectName(QStringLiteral("RestoreTimer"));
    RestoreTimer->setInterval(kRestoreInterval);
    connect(RestoreTimer, &QTimer::timeout, this, [this] { RestoreTimerTimer(); });

    // The waits of the delayed start are timers, so that the shell stays responsive meanwhile.
    start_wait_ = new QTimer(this);
    start_wait_->setSingleShot(true);
    start_wait_->setInterval(kStartWait);
    connect(start_wait_, &QTimer::timeout, this, [this] { startPendingTarget(); });
    hole_timer_ = new QTimer(this);
    hole_timer_->setInterval(kHoleInterval);
    connect(hole_timer_, &QTimer::timeout, this, [this] { followProgramWindows(); });
    clear_wait_ = new QTimer(this);
    clear_wait_->setSingleShot(true);
    clear_wait_->setInterval(kStartWait);
    connect(clear_wait_, &QTimer::timeout, this, [this] {
        // A launch in the meantime has set a new target, which is still to start.
        if (pending_target_ == started_target_) pending_target_.clear();
        started_target_.clear();
    });
}

TVirtualDesktop::~TVirtualDesktop() = default;

void TVirtualDesktop::open() {
    fillScreen();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) floor_->setGeometry(screen->geometry());
    floor_->show();
    showFullScreen();
    raise();
    activateWindow();
    pinWindows();
}

void TVirtualDesktop::pinWindows() {
    services_.windows.keepOnEveryDesktop(static_cast<IWindows::Id>(floor_->winId()), true);
    services_.windows.keepOnEveryDesktop(static_cast<IWindows::Id>(winId()), false);
    services_.windows.reserveTop(static_cast<IWindows::Id>(winId()), stripHeight());
}

int TVirtualDesktop::stripHeight() const {
    int bottom = ExitButton->y() + ExitButton->height();
    for (const QPointer<QPushButton>& button : launcher_->buttons()) {
        if (const QPushButton* b = button.data(); b != nullptr)
            bottom = std::max(bottom, b->y() + b->height());
    }
    return bottom + kStripMargin;
}

void TVirtualDesktop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a window brought back); the opening
    // steps run once per opening.
    if (!event->spontaneous()) FormShow();
}

void TVirtualDesktop::FormShow() {
    services_.display_mode.record();
    placeExitButton();
    titles_.takeOriginal(false);
    if (!pending_target_.empty()) DelayTimer->start();
    RestoreTimer->start();
    rebuildLauncherButtons();
    followProgramWindows();
    hole_timer_->start();
}

void TVirtualDesktop::closeEvent(QCloseEvent* event) {
    // Requests from the window manager (its close keys and buttons) are refused: the child leaves
    // through "X", which also closes the programs started from here.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TVirtualDesktop::FormClose() {
    // Nothing of an opening outlives it: a start still waiting is made at the next opening.
    RestoreTimer->stop();
    DelayTimer->stop();
    start_wait_->stop();
    hole_timer_->stop();
    floor_->hide();
    Q_EMIT mainWindowMaximizeRequested();
    Q_EMIT closed();
}

void TVirtualDesktop::ExitButtonClick() {
    if (titles_.closeNew()) RestoreTimer->stop();
    services_.display_mode.restore();
    Q_EMIT slipSoundRequested();
    // A hidden window gets no close event; the closing steps run all the same (time-up).
    if (isVisible()) {
        close();
    } else {
        FormClose();
    }
}

void TVirtualDesktop::Timer1Timer() {
    if (isVisible()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!isFullScreen() || (screen != nullptr && geometry() != screen->geometry())) {
            update();
            fillScreen();
            showFullScreen();
        }
        if (screen != nullptr && floor_->geometry() != screen->geometry())
            floor_->setGeometry(screen->geometry());
    }
    if (ExitButton->x() != width() - kExitButtonWidth - kExitButtonMargin) placeExitButton();
    // Without a window manager to keep it above, windows opened later cover it.
    raiseOverPrograms();
}

void TVirtualDesktop::DelayTimerTimer() {
    DelayTimer->stop();
    start_wait_->start();
}

void TVirtualDesktop::startPendingTarget() {
    titles_.takeOriginal(true);
    const std::string target = pending_target_;
    if (target.empty()) return;
    if (services_.shell_open.start(target, startFolder(target))) {
        record(pending_path_);
        Q_EMIT mainWindowMinimizeRequested();
        started_target_ = target;
        clear_wait_->start();
    } else {
        // The target stays pending: the next opening tries again.
        services_.dialogs.information(this, QString::fromUtf8(kStartFailed));
    }
}

void TVirtualDesktop::RestoreTimerTimer() {
    SpTBXButton1Click();
}

void TVirtualDesktop::SpTBXButton1Click() {
    titles_.restore();
    // Without a window manager nothing keeps it above the windows just brought forward.
    raiseOverPrograms();
}

void TVirtualDesktop::raiseOverPrograms() {
    if (!isVisible()) return;
    raise();
    // A message box of the shell's (a program that would not start) waits for an answer: it stays
    // above, where the child can see and answer it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) modal->raise();
}

const std::vector<QPointer<QPushButton>>& TVirtualDesktop::launcherButtons() const {
    return launcher_->buttons();
}

void TVirtualDesktop::launchClick(std::size_t index) {
    const AllowedPrograms programs(names_, paths_);
    if (index >= programs.count()) return;
    const std::string path(programs.path(index));
    if (bringBack(path)) return;
    // The program starts once, here, through the shell (a shortcut with its own folder). Nothing is
    // left pending: the next opening would otherwise start the shortcut's target a second time.
    pending_target_.clear();
    if (services_.shell_open.open({}, path, {}, {})) record(path);
}

void TVirtualDesktop::launchFromShell(const std::string& path) {
    if (bringBack(path)) return;
    pending_target_ = resolveShortcut(services_.links, path);
    pending_path_ = path;
    // A shortcut's target is started once, by the delayed start, which also tells the child when it
    // cannot start; anything else is opened here. A failed open is silent.
    if (pending_target_.empty()) {
        if (services_.shell_open.open({}, path, {}, {})) record(path);
    } else if (isVisible() && !DelayTimer->isActive() && !start_wait_->isActive()) {
        // Open already: the opening's own delayed start has passed.
        DelayTimer->start();
    }
}

bool TVirtualDesktop::bringBack(const std::string& path) {
    // Its start is still to come.
    if (!pending_target_.empty() && path == pending_path_ &&
        (DelayTimer->isActive() || start_wait_->isActive()))
        return true;
    const auto started = started_.find(path);
    if (started == started_.end()) return false;
    const int program = started->second;
    if (!services_.shell_open.running(program)) {
        started_.erase(started);
        return false;
    }
    const auto foreground = services_.windows.foreground();
    for (const IWindows::Window& window : services_.windows.list(false)) {
        if (window.state == IWindows::State::Hidden || window.id == foreground || ownWindow(window.id))
            continue;
        if (services_.shell_open.programOf(window.pid) == program) services_.windows.showNormal(window.id);
    }
    raiseOverPrograms();
    return true;
}

void TVirtualDesktop::record(const std::string& path) {
    if (const auto program = services_.shell_open.lastProgram()) started_[path] = *program;
}

WindowOwner TVirtualDesktop::ownerOf(const IWindows::Window& window) const {
    const auto program = services_.shell_open.programOf(window.pid);
    if (!program) return WindowOwner::Other;
    for (const auto& [path, started] : started_) {
        if (started == *program) return WindowOwner::Launched;
    }
    return WindowOwner::Program;
}

void TVirtualDesktop::mousePressEvent(QMouseEvent* event) {
    event->accept();
    FormClick();
}

void TVirtualDesktop::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    FormDblClick();
}

// A click on the surface is caught and goes no further. Sending the virtual desktop behind the
// other windows would bare the shell's main window and the root window, which it exists to cover.
void TVirtualDesktop::FormClick() {}

void TVirtualDesktop::FormDblClick() {}

void TVirtualDesktop::rebuildLauncherButtons() {
    launcher_->rebuild(AllowedPrograms(names_, paths_));
    updateMask();
}

void TVirtualDesktop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The launcher buttons have followed the new width already.
    placeExitButton();
}

void TVirtualDesktop::placeExitButton() {
    ExitButton->move(width() - kExitButtonWidth - kExitButtonMargin, 0);
    updateMask();
}

void TVirtualDesktop::fillScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
}

void TVirtualDesktop::updateMask() {
    // Outside the mask the window is neither drawn nor hit, with or without a compositor: the
    // windows below show through and get the clicks.
    QRegion region = QRegion(rect()) - holes_;
    region += ExitButton->geometry();
    if (launcher_) {
        for (const QPointer<QPushButton>& button : launcher_->buttons()) {
            if (button) region += button->geometry();
        }
    }
    if (region == mask_) return;
    mask_ = region;
    setMask(region);
}

void TVirtualDesktop::keepBelowStrip(const std::vector<IWindows::Window>& windows) {
    const int strip = geometry().top() + stripHeight();
    for (const IWindows::Window& window : windows) {
        if (window.frame.height > 0 && window.frame.y < strip)
            services_.windows.moveTo(window.id, window.frame.x, strip);
    }
}

void TVirtualDesktop::followProgramWindows() {
    QRegion holes;
    if (isVisible()) {
        pinWindows();
        const QPoint corner = geometry().topLeft();
        const auto windows = titles_.programWindows();
        keepBelowStrip(windows);
        for (const IWindows::Window& window : windows) {
            const IWindows::Frame& f = window.frame;
            holes += QRect(f.x, f.y, f.width, f.height).translated(-corner);
        }
        holes &= rect();
    }
    holes_ = holes;
    updateMask();
}

void TVirtualDesktop::paintEvent(QPaintEvent* event) {
    paintBackdrop(*this, backdrop_, event->rect());
}

bool TVirtualDesktop::ownWindow(IWindows::Id id) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr && static_cast<IWindows::Id>(window->winId()) == id) return true;
    }
    return false;
}

}  // namespace tn
