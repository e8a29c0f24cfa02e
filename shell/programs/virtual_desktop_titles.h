#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace tn {

// Titles are kept to this many characters (UTF-8 code points); longer ones are cut.
inline constexpr std::size_t kLongestWindowTitle = 254;

// title cut to kLongestWindowTitle characters. A cut never splits a character's bytes.
std::string cutWindowTitle(std::string_view title);

// Whole-title comparison ignoring letter case: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters fold to lower case; every other character compares as it is.
bool sameTitleIgnoringCase(std::string_view a, std::string_view b);

// The folder a pending shortcut target starts in, with its trailing "/": the folder of the file
// that program names, or, when no file has that name, of the first word of the command line it
// holds (see splitCommandLine). Empty when there is no folder in it (the current one then applies).
std::string startFolder(const std::string& program);

// Whose a window is: another client's, a program's the shell started, or a program's started from a
// launcher button (shown even when its title was there before: it started before the recording).
enum class WindowOwner { Other, Program, Launched };

// The virtual desktop's view of the other programs' windows. It tells the windows of programs
// started while it is open from those that were there before by their titles: it records the titles
// present when it opens, and every visible window whose title was not recorded belongs to a program
// started since. Windows are looked up again by title at every step, as window ids do not last.
//
// A visible window is one on screen or minimised: a minimised window is still shown by its program,
// and bringing such windows back is what the restore step is for. Titles are cut to
// kLongestWindowTitle characters; windows without a title are never recorded.
// Windows the predicate `own_window` accepts (the shell's own) are neither recorded nor touched.
// `owner` says whose a window is (see WindowOwner): windows of other clients (a window manager's
// terminal) are never shown through or brought back, whatever their title; closeNew still reaches
// them, as "X" ends whatever appeared while the virtual desktop was open. Without `owner` every
// window counts as a program's.
//
// When several new windows share a title, each entry of DifferenceListBox stands for one of them:
// the n-th entry with a title goes to the n-th visible window with that title, so that every one of
// them is restored and closed (two copies of one program are two windows of the same title).
class VirtualDesktopTitles {
public:
    explicit VirtualDesktopTitles(IWindows& windows, std::function<bool(IWindows::Id)> own_window = {},
                                  std::function<WindowOwner(const IWindows::Window&)> owner = {});

    // Fills OriginalListBox with the titles of every top-level window, or of the visible ones only,
    // in the order the windows are listed; windows of launched programs are left out.
    void takeOriginal(bool visible_only);
    // Takes the visible titles into NewListBox and copies into DifferenceListBox, in order, every
    // one that is not in OriginalListBox (ignoring letter case). A title that occurs twice in
    // NewListBox is copied twice.
    void difference();
    // difference(), then the window of each entry of DifferenceListBox that is a program's is shown
    // normally (un-minimised, brought to this desktop and activated) unless it is the foreground
    // window.
    void restore();
    // Once an opening has recorded the titles (even when it found none): difference(), then the
    // window of each entry of DifferenceListBox is sent a close request, without waiting for an
    // answer. Returns whether it ran; before any recording it closes nothing.
    bool closeNew();
    // The windows of the programs started since the recording that are on screen now (not
    // minimised or hidden), bottom to top: titled, not the shell's own, a program's with a title
    // that was not recorded, or a launched program's. Empty before any recording. Changes none of
    // the lists.
    std::vector<IWindows::Window> programWindows();

    std::vector<std::string> OriginalListBox;
    std::vector<std::string> NewListBox;
    std::vector<std::string> DifferenceListBox;

private:
    // recording: for OriginalListBox, which leaves out the launched programs' windows.
    std::vector<std::string> snapshot(bool visible_only, bool recording);
    // The window of each entry of DifferenceListBox (see the class comment), in its order; entries
    // whose window has gone are left out.
    std::vector<IWindows::Id> differenceWindows(const std::vector<IWindows::Window>& all) const;
    bool recorded(const std::string& title) const;
    bool own(IWindows::Id id) const { return own_window_ && own_window_(id); }
    WindowOwner owner(const IWindows::Window& window) const {
        return owner_ ? owner_(window) : WindowOwner::Program;
    }

    IWindows& windows_;
    std::function<bool(IWindows::Id)> own_window_;
    std::function<WindowOwner(const IWindows::Window&)> owner_;
    bool taken_ = false;  // whether OriginalListBox has been filled at least once
};

}  // namespace tn
