#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text_list.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "programs/virtual_desktop_titles.h"

class QPushButton;
class QTimer;

namespace tn {

class IDialogs;
class LauncherButtons;

// The virtual desktop: a full-screen window over the programs started from the shell, with an "X"
// at the top right and one launcher button per allowed program. Where the windows of the programs
// started since it opened are (VirtualDesktopTitles::programWindows), it has holes: those windows
// show through and get their clicks. Everywhere else it is drawn, with the shell's own background,
// and catches every click. Its buttons are drawn over the holes. The holes follow the windows as
// they open, move and close, a few times a second.
//
// Under the programs' windows lies its floor: a second full-screen window, drawn the same, kept
// below every other window on every desktop, without a task-bar entry, that never takes the focus.
// A click where a program's window no longer is (it moved, was minimised or closed since the holes
// last followed) lands on the floor: no click reaches the desktop's root window (its window
// manager's menus) or the shell's main window, however fast a window goes.
//
// A program's window is one made by a process of a program the shell started (IShellOpen::programOf):
// windows of other clients are neither shown through nor brought back. The launcher strip (the rows
// of "X" and the buttons) is reserved at the top of the screen, and a program's window that reaches
// into it is moved down below it, so that no program covers the buttons.
//
// While open it brings the windows of programs started since it opened back to the screen every
// 3 seconds (see VirtualDesktopTitles), from another desktop too; "X" asks those windows to close,
// closes the virtual desktop and brings the shell's main window back. It also starts the pending
// shortcut target a second after it opens.
//
// One running copy per program: a launch of a program (from the main window or from here) whose
// earlier start still runs brings that program's windows to the front instead of starting it again.
//
// It opens without a modal loop of its own: the shell's timers keep running while it is open, and
// the `closed` signal says when it has closed. Close requests from the window manager are refused:
// "X" (or the shell) closes it.
class TVirtualDesktop final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        IWindows& windows;
        IShellOpen& shell_open;
        IShellLinks& links;
        IDialogs& dialogs;
        IDisplayMode& display_mode;
    };
    // names and paths are the allowed programs (read at each opening); pending_target is the
    // pending shortcut target shared with the main window's launcher. All must outlive the form.
    TVirtualDesktop(Services services, TextList& names, TextList& paths, std::string& pending_target,
                    QWidget* parent = nullptr);
    ~TVirtualDesktop() override;

    // Shows the virtual desktop full screen on the primary screen, on top and active; the show
    // runs FormShow.
    void open();

    // "X": asks the windows of programs started since the last opening to close, then closes the
    // virtual desktop. Also run at time-up, whether the virtual desktop is open or not.
    void ExitButtonClick();
    // The timers' handlers.
    void Timer1Timer();        // keeps the window full screen, "X" in place and on top
    void DelayTimerTimer();    // the delayed start of the pending shortcut target
    void RestoreTimerTimer();  // brings the started programs' windows back ("Restore")
    void SpTBXButton1Click();
    // A click on the launcher button of program index ("TEMPBUTTON<index>"): opens the program's
    // path through the shell and leaves no shortcut target pending (the program starts once).
    void launchClick(std::size_t index);
    // The main window's launch of the program at `path`: a shortcut's target is left pending for the
    // delayed start, anything else is opened through the shell.
    void launchFromShell(const std::string& path);

    // The window below the programs.
    QWidget* floor() const { return floor_.get(); }
    // The height of the launcher strip: programs' windows are kept below it.
    int stripHeight() const;

    QPushButton* exitButton() const { return ExitButton; }
    const std::vector<QPointer<QPushButton>>& launcherButtons() const;
    const VirtualDesktopTitles& titles() const { return titles_; }
    VirtualDesktopTitles& titles() { return titles_; }
    QTimer* timer1() const { return Timer1; }
    QTimer* delayTimer() const { return DelayTimer; }
    QTimer* restoreTimer() const { return RestoreTimer; }
    // Follows the program windows with the holes while open.
    QTimer* holeTimer() const { return hole_timer_; }
    // The holes now, in this window's coordinates.
    const QRegion& holes() const { return holes_; }

    static constexpr const char* kCaption = "Brightwing Virtual Desktop";
    static constexpr const char* kStartFailed = "Unable to Load Software Application!";

Q_SIGNALS:
    // What the virtual desktop asks of the rest of the shell: the main window steps aside for a
    // program started from a shortcut, and comes back (full screen, on top) as the desktop closes,
    // just before closed().
    void mainWindowMinimizeRequested();
    void mainWindowMaximizeRequested();
    void slipSoundRequested();  // the desktop is being left (ExitButtonClick)
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void FormClick();
    void FormDblClick();
    // Rebuilds this form's launcher buttons from the program names, below the row of "X".
    void rebuildLauncherButtons();
    void placeExitButton();
    // Puts the window above the programs' windows, under the shell's own message box if one is open.
    void raiseOverPrograms();
    // The window covers exactly the primary screen.
    void fillScreen();
    // The window is everywhere but in the holes, except where its buttons are.
    void updateMask();
    // Makes the holes where the program windows are now.
    void followProgramWindows();
    // The second half of the delayed start, half a second after the timer's tick.
    void startPendingTarget();
    // Whether a window belongs to this program (its own windows are never tracked).
    static bool ownWindow(IWindows::Id id);
    // Whether a window was made by a program the shell started, and whether from a launcher button.
    WindowOwner ownerOf(const IWindows::Window& window) const;
    // When the program started from `path` still runs: brings its windows to the front and returns
    // true. Also true while that program's start is pending.
    bool bringBack(const std::string& path);
    // Remembers the program the last open or start ran as started from `path`.
    void record(const std::string& path);
    // Keeps the floor below and both windows on every desktop, with the strip reserved.
    void pinWindows();
    // Moves the programs' windows that reach into the strip down below it.
    void keepBelowStrip(const std::vector<IWindows::Window>& windows);

    Services services_;
    TextList& names_;
    TextList& paths_;
    std::string& pending_target_;
    VirtualDesktopTitles titles_;

    QPushButton* ExitButton = nullptr;
    std::unique_ptr<LauncherButtons> launcher_;
    QTimer* Timer1 = nullptr;
    QTimer* DelayTimer = nullptr;
    QTimer* RestoreTimer = nullptr;
    QTimer* start_wait_ = nullptr;  // the half-second waits of the delayed start
    QTimer* clear_wait_ = nullptr;
    QTimer* hole_timer_ = nullptr;
    QRegion holes_;
    QRegion mask_;                // the last mask set, so that an unchanged one is not sent again
    QPixmap backdrop_;            // the background, drawn once per size
    std::string started_target_;  // what the delayed start started, cleared when the wait is over
    std::unique_ptr<QWidget> floor_;
    std::map<std::string, int> started_;  // program path -> the program started from it
    std::string pending_path_;            // the path whose shortcut target is pending
};

}  // namespace tn
