// Every text a child or a parent sees, read from the pixels of the real windows on a real X server
// at two screen sizes: each label, button and check box caption must stand out from what is drawn
// behind its letters by a contrast ratio of at least 4.5:1 (WCAG AA), and no caption may be cut off.
#include <gtest/gtest.h>

#include "support/qt_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "app/admin_panel.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "core/settings.h"
#include "snapshot/qt/web_snapshot.h"
#include "support/shell_on_x.h"
#include "timer/play_timer.h"
#include "timer/qt/timer_controls.h"
#include "timer/qt/times_up.h"
#include "websites/qt/approved_links_page.h"
#include "websites/qt/carousel_view.h"
#include "websites/qt/link_panel_view.h"

namespace tn {
namespace {

using namespace std::chrono_literals;

constexpr double kMinimumContrast = 4.5;

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatio, MatchesTheWcagFigures) {
    EXPECT_NEAR(contrast(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(qRgb(255, 255, 255), qRgb(255, 255, 255)), 1.0, 1e-9);
    EXPECT_NEAR(contrast(qRgb(255, 255, 0), qRgb(0, 0, 0)), 19.56, 0.01);
    // The unreadable cases: yellow on cream and yellow on a pale yellow sky.
    EXPECT_LT(contrast(qRgb(255, 252, 89), qRgb(255, 248, 230)), 1.2);
    EXPECT_LT(contrast(qRgb(255, 255, 0), qRgb(255, 236, 120)), 1.2);
}

// The caption of a text widget: read, and replaced for the picture without it.
struct Caption {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    // What stands in for the caption in the picture without it: nothing, or for a group box blanks
    // at least as wide, so that its frame keeps the gap it leaves for the title.
    std::function<QString(const QString&)> blank = [](const QString&) { return QString(); };
};

std::optional<Caption> captionOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        return Caption{[label] { return label->text(); }, [label](const QString& t) { label->setText(t); }};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return std::nullopt;
        return Caption{[button] { return button->text(); },
                       [button](const QString& t) { button->setText(t); }};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty()) return std::nullopt;
        return Caption{[box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); },
                       [box](const QString& title) {
                           const QFontMetrics metrics(box->font());
                           const int blank = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
                           return QString(metrics.horizontalAdvance(title) / blank + 2, QLatin1Char(' '));
                       }};
    }
    return std::nullopt;
}

// Whether the caption's ink fits the room the widget gives it: the label's contents, the button's
// contents inside its padding, the check box's room beside its indicator.
bool captionFits(QWidget* w, QString* why) {
    QRect room;
    QString text;
    int flags = Qt::TextShowMnemonic;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) return true;
        room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                              -label->margin());
        text = label->text();
        flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QStyle::SubElement element = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                           : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                            : QStyle::SE_PushButtonContents;
        room = w->style()->subElementRect(element, &option, w);
        text = button->text();
        if (!button->icon().isNull()) room.setWidth(room.width() - button->iconSize().width() - 4);
    } else {
        return true;
    }
    const QFontMetrics metrics(w->font());
    QRect ink = metrics.boundingRect(room, flags, text);
    if (!(flags & Qt::TextWordWrap)) {
        // Only the letters' ink counts: a line's room for accents and descenders may overlap padding.
        const QRect tight = metrics.tightBoundingRect(QString(text).remove(QLatin1Char('&')));
        ink.setHeight(std::min(ink.height(), tight.height()));
        ink.setWidth(std::min(ink.width(), tight.width() + 2));
    }
    if (ink.width() <= room.width() && ink.height() <= room.height()) return true;
    *why = QStringLiteral("needs %1x%2, has %3x%4")
               .arg(ink.width())
               .arg(ink.height())
               .arg(room.width())
               .arg(room.height());
    return false;
}

struct Reading {
    QString where;
    double ratio = 0;
    QString problem;  // empty when readable
};

// Reads one text widget of window: the window's pixels over the widget with its caption and without;
// the pixels that differ are the glyphs. The glyphs' colour is the differing pixel that stands out
// most from the pixel behind it, and the ratio is the worst of that colour against every background
// pixel behind a glyph.
Reading readText(QWidget* window, QWidget* w, const QString& window_name) {
    Reading r;
    r.where = window_name + QStringLiteral(" / ") + w->metaObject()->className() + QStringLiteral(" ") +
              w->objectName();
    const std::optional<Caption> caption = captionOf(w);
    if (!caption) return r;
    const QString text = caption->get();
    r.where += QStringLiteral(" \"") + text + QStringLiteral("\"");
    const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
    const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    caption->set(caption->blank(text));
    const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    caption->set(text);

    QString why;
    if (!captionFits(w, &why)) r.problem = QStringLiteral("caption cut off (") + why + QStringLiteral(")");

    std::optional<QRgb> ink;
    double best = 0;
    std::vector<QRgb> behind;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if ((a & 0xffffff) == (b & 0xffffff)) continue;
            behind.push_back(b);
            if (const double c = contrast(a, b); c > best) {
                best = c;
                ink = a;
            }
        }
    }
    if (!ink) {
        if (r.problem.isEmpty()) r.problem = QStringLiteral("no glyph drawn");
        return r;
    }
    r.ratio = 21;
    for (const QRgb b : behind)
        r.ratio = std::min(r.ratio, contrast(*ink, b));
    if (r.ratio < kMinimumContrast && r.problem.isEmpty()) {
        r.problem = QStringLiteral("contrast %1:1, text #%2")
                        .arg(r.ratio, 0, 'f', 2)
                        .arg(*ink & 0xffffff, 6, 16, QLatin1Char('0'));
    }
    return r;
}

// Every text widget under root that is shown on window.
std::vector<QWidget*> textWidgets(QWidget* root) {
    std::vector<QWidget*> found;
    const auto visit = [&](QWidget* w) {
        if (w->isVisible() && !w->size().isEmpty() && captionOf(w)) found.push_back(w);
    };
    visit(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        visit(w);
    return found;
}

class ReadabilityX11Test : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override {
        // The shipped data, with the countdown shown from the start and a carousel that stands still.
        x_shell_ = std::make_unique<test::ShellOnX>(
            test::XServer::Options{.width = GetParam().width(), .height = GetParam().height()},
            test::countdownOnStillSites);
        if (x_shell_->needsOwnProcess()) GTEST_SKIP() << x_shell_->problem();
        ASSERT_TRUE(x_shell_->ok()) << x_shell_->problem();
        form_ = x_shell_->form();
    }
    void TearDown() override {
        if (x_shell_) x_shell_->closeShell();
    }

    static bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return test::until(condition, timeout);
    }
    static void settle() {
        until([] { return false; }, 150ms);
    }

    // Reads every text under root, drawn as part of window; records the unreadable ones.
    void readAll(QWidget* window, QWidget* root, const QString& name) {
        settle();
        const std::vector<QWidget*> widgets = textWidgets(root);
        EXPECT_FALSE(widgets.empty()) << name.toStdString();
        for (QWidget* w : widgets) {
            const Reading r = readText(window, w, name);
            ++read_;
            if (!r.problem.isEmpty()) failures_.push_back(r.where + QStringLiteral(": ") + r.problem);
        }
    }
    void readWindow(QWidget* window, const QString& name) {
        ASSERT_TRUE(until([&] {
            return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
        })) << name.toStdString();
        readAll(window, window, name);
    }
    // Opens a modal window with open() and reads it from inside its own loop, then closes it.
    void readModal(const std::function<void()>& open, const QString& name) {
        bool done = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (done || modal == nullptr || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                return;
            done = true;
            readAll(modal, modal, name);
            modal->close();
        });
        watch.start();
        open();
        EXPECT_TRUE(done) << name.toStdString() << " never showed";
    }

    std::unique_ptr<test::ShellOnX> x_shell_;
    TForm1* form_ = nullptr;
    std::vector<QString> failures_;
    int read_ = 0;
};

TEST_P(ReadabilityX11Test, EveryTextOfEveryWindowIsReadableAndWhole) {
    // The child's screen, on each of its tabs, with the countdown in each of its colours.
    QTabWidget* tabs = test::control<QTabWidget>(&*form_, "PageControl1");
    QLabel* countdown = test::control<TimerControls>(&*form_, "TimerControls")->TimeLabel;
    ASSERT_TRUE(until([&] { return countdown->isVisible(); }));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        readAll(form_, form_, QStringLiteral("child's screen, tab ") + tabs->tabText(i));
    }
    tabs->setCurrentIndex(0);
    test::control<TimerControls>(&*form_, "TimerControls")
        ->ParentTimer->stop();  // no tick redraws the colour meanwhile
    for (const TimerColour colour :
         {TimerColour::Lime, TimerColour::Yellow, TimerColour::Red, TimerColour::Magenta}) {
        test::control<TimerControls>(&*form_, "TimerControls")->setColour(colour);
        readAll(form_, countdown,
                QStringLiteral("countdown #%1").arg(static_cast<uint>(colour), 6, 16, QLatin1Char('0')));
    }

    // A site's title over the carousel, as the pointer on a thumbnail shows it.
    test::control<CarouselView>(&*form_, "Carousel")->showTitle(QStringLiteral("Sample Site Title"));
    readAll(form_, test::control<CarouselView>(&*form_, "Carousel")->LinkTitleLabel,
            QStringLiteral("carousel title"));
    test::control<CarouselView>(&*form_, "Carousel")->showTitle({});

    // The large link panel over the child's screen, with a site's title under the pointer.
    LinkPanelView* panel = test::control<LinkPanelView>(&*form_, "LinkPanel");
    panel->show();
    panel->raise();
    panel->LinkLabel2->setText(QStringLiteral("Sample Site Title"));
    readAll(form_, panel, QStringLiteral("large link panel"));
    panel->hide();

    // The administration panel, page by page ("About" is a command, not a page).
    AdminPanel* admin = test::control<AdminPanel>(&*form_, "TestPanel");
    admin->show();
    admin->raise();
    auto* pages = admin->findChild<QTabWidget*>(QStringLiteral("SpTBXTabControl1"));
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->tabText(i) == QStringLiteral("About")) continue;
        pages->setCurrentIndex(i);
        readAll(form_, admin, QStringLiteral("administration panel, page ") + pages->tabText(i));
    }

    // The add-website form, opened from the "Approved Links" page as the parent opens it.
    readModal([&] { x_shell_->shell().pages().approved_links->Button4Click(); },
              QStringLiteral("add-website form"));
    admin->hide();

    TPasswordCheck* prompt = form_->passwordCheck();
    prompt->openNonModal();
    readWindow(prompt, QStringLiteral("password prompt"));
    prompt->hide();

    TSetPWForm* first_run = form_->setPasswordForm();
    first_run->show();
    readWindow(first_run, QStringLiteral("first-run form"));
    first_run->hide();

    TTimesUp* times_up = form_->timesUp();
    times_up->showTimesUp();
    readWindow(times_up, QStringLiteral("time-up box"));
    times_up->hide();

    std::ostringstream report;
    for (const QString& f : failures_)
        report << "\n  " << f.toStdString();
    EXPECT_TRUE(failures_.empty()) << failures_.size() << " of " << read_
                                   << " texts unreadable:" << report.str();
    EXPECT_GT(read_, 40);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, ReadabilityX11Test,
                         ::testing::Values(QSize(1280, 1024), QSize(1024, 768)),
                         [](const ::testing::TestParamInfo<QSize>& size) {
                             return std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });

}  // namespace
}  // namespace tn
