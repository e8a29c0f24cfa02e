#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "core/settings.h"
#include "websites/link_carousel.h"

class QLabel;
class QPainter;
class QWidget;

namespace tn {

class THighlightImage;

// The link carousel on the main window: the controls that show the LinkCarousel state and the two
// timers that drive it. Every event goes to the state machine; the view then moves the slots, sets
// the pictures and mirrors the timers. The slots are children of a strip between the arrows that
// clips them; a step scrolls that strip's pixels, at most once per frame of the display.
class CarouselView final : public QObject {
    Q_OBJECT
public:
    // What the carousel asks the window at a tick, a hover or a paint. These stay callables: the
    // answers live in controls of the administration panel and in the password prompt, both made
    // after the carousel, and in the window's cached background.
    struct Hooks {
        std::function<bool()> link_scroll_checked;  // LinkScrollEnableCheckBox
        std::function<PopUpContext()> popup_context;
        // Paints the window's background under a rectangle (window coordinates), for the blank-outs.
        std::function<void(QPainter&, const QRect&)> paint_background;
    };

    // settings: the settings list (line 6 is read at each reverse tick); must outlive the view.
    CarouselView(QWidget* window, std::string data_dir, const Settings& settings, Hooks hooks);

    // Places the controls for the screen; the slots take their starting positions.
    void layout(int screen_width, int screen_height);
    void load(const SiteColumns& sites);
    void reloadAfterSettingsSave(const SiteColumns& sites);
    void setScrollTimerEnabled(bool enabled);
    void setVisible(bool visible);  // the carousel's controls, without touching the timers

    LinkCarousel& state() { return carousel_; }
    const LinkCarousel& state() const { return carousel_; }
    int slotHeight() const { return slot_height_; }

    QTimer ScrollTimer;
    QTimer ReverseScrollTimer;
    std::array<THighlightImage*, LinkCarousel::kSlotCount> LinkScrollImages{};  // LinkScrollImage01 .. 05
    THighlightImage* LeftArrow = nullptr;
    THighlightImage* RightArrow = nullptr;
    QWidget* LeftBlankOut = nullptr;
    QWidget* RightBlankOut = nullptr;
    QLabel* LinkTitleLabel = nullptr;
    // Shows a site's title over the carousel, its right edge kept; empty shows none.
    void showTitle(const QString& title);

Q_SIGNALS:
    void openRequested(const std::string& url);  // a slot was clicked: for the browser pane
    void linkPanelRequested();                   // the large link panel is to be shown

private:
    bool loadThumbnail(const std::string& name, int slot);
    void apply(const CarouselReaction& reaction, THighlightImage* arrow, bool left);
    void sync();        // slot positions and both timers from the state
    void placeSlots();  // slot positions from the state, at the display's pace
    // Whether the window's background under the strip is one colour along each row, so that pixels
    // of it scrolled sideways are still right. Worked out once per window size.
    bool stripBackgroundFlat();
    void connectArrow(THighlightImage* arrow, CarouselArrow which);
    void connectSlot(int slot);

    QWidget* window_;
    std::string data_dir_;
    const Settings& settings_;
    Hooks hooks_;
    LinkCarousel carousel_;
    int slot_height_ = 60;
    int title_right_ = 0;
    QPixmap left_normal_, left_dark_, right_normal_, right_dark_;
    QHash<QString, QPixmap> thumbnails_;  // decoded once per load, at slot size
    QWidget* strip_ = nullptr;            // LinkStrip: between the arrows, the slots' parent
    // The answer of stripBackgroundFlat, for the strip's place and the window's size it was found for
    // (the window paints its background at its size).
    bool flat_checked_ = false;
    QRect flat_checked_area_;
    QSize flat_checked_window_;
    bool background_flat_ = false;
    QTimer frame_;  // the next frame's move, when ticks come faster
    QElapsedTimer last_move_;
};

}  // namespace tn
