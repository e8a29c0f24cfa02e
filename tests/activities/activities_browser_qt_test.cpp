// The Activities tab on the activities that ship, as the built data directory holds them: the page's
// pictures show and each activity opens, while a page there cannot show, read or open a file outside
// the data directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <functional>

#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "platform/doubles/recording.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"

namespace tn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::bodyText;
using test::evaluate;
using test::settle;
using test::waitFor;

TEST(ActivitiesBrowser, ShippedActivitiesShowAndOpenButReachNothingOutside) {
    test::qtApp();
    test::TempDir dir;
    test::TempDir elsewhere;
    QImage(6, 6, QImage::Format_RGB32).save(QString::fromStdString(elsewhere.file("outside.jpg")), "JPG");
    elsewhere.write("outside.html", "<html><body>outside</body></html>");

    const fs::path built = fs::path(TN_BIN_DIR);
    fs::copy(built / "Activities", dir.file("Activities"), fs::copy_options::recursive);
    fs::remove(dir.file("Activities/Activities.html"));
    fs::create_directories(dir.file("files"));
    fs::copy_file(built / "files" / "activities.ini", dir.file("files/activities.ini"));
    // One more activity, whose description (HTML is allowed there) points out of the data directory.
    const std::string out = "file://" + elsewhere.path();
    fs::copy(built / "Activities" / "PaintBox", dir.file("Activities/Rogue"), fs::copy_options::recursive);
    fs::rename(dir.file("Activities/Rogue/PaintBox.html"), dir.file("Activities/Rogue/Rogue.html"));
    fs::rename(dir.file("Activities/Rogue/PaintBox.swf"), dir.file("Activities/Rogue/Rogue.swf"));
    fs::remove(dir.file("Activities/Rogue/PaintBox.txt"));
    dir.write("Activities/Rogue/Rogue.txt", "<img id=\"rogue-img\" src=\"" + out +
                                                "/outside.jpg\"><a id=\"rogue-link\" href=\"" + out +
                                                "/outside.html\">out</a><iframe id=\"rogue-frame\" src=\"" +
                                                out + "/outside.html\"></iframe>\r\n");
    dir.write("files/activities.ini", dir.read("files/activities.ini") + "Rogue\r\n");
    dir.write("files/index.htm", "home");
    dir.write("files/config.ini", "SETTINGS-MARK" + test::minimalSettingsText());

    test::RecordingServices doubles;
    auto shell = doubles.startShell(dir.path() + "/");
    TForm1& form = shell.form();
    form.show();
    QWebEngineView* view = test::control<QWebEngineView>(&form, "ActivitiesWebBrowser");
    const QString page = QString::fromStdString(dir.file("Activities/Activities.html"));
    ASSERT_TRUE(waitFor([&] { return view->url().toLocalFile() == page; }));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(view, QStringLiteral("document.readyState")).toString() == QLatin1String("complete");
    }));

    // Every thumbnail shows (the pictures are made at build time, 150 pixels wide).
    const QVariantList thumbnails =
        evaluate(view,
                 QStringLiteral("Array.from(document.images).filter(i => i.src.endsWith('/150x150.jpg'))"
                                ".map(i => i.naturalWidth)"))
            .toList();
    ASSERT_EQ(thumbnails.size(), 4);  // three shipped, and the rogue one's copy
    for (const QVariant& width : thumbnails)
        EXPECT_GT(width.toInt(), 0);

    // Outside the data directory: no picture, no frame content, no link.
    EXPECT_EQ(evaluate(view, QStringLiteral("document.getElementById('rogue-img').naturalWidth")).toInt(), 0);
    EXPECT_EQ(
        evaluate(view, QStringLiteral("(function(){ try { return document.getElementById('rogue-frame')"
                                      ".contentDocument.body.innerText; } catch (e) { return 'x'; } })()"))
            .toString()
            .contains(QLatin1String("outside")),
        false);
    // Inside it, but the shell's own settings (the scrambled password): not shown either.
    const QString read_settings = QStringLiteral(
        "(function(){ try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send();"
        " return x.responseText; } catch (e) { return 'refused'; } })()");
    EXPECT_EQ(evaluate(view, read_settings.arg(QLatin1String("../files/config.ini"))).toString(),
              QLatin1String("refused"));
    // The same read of a page beside it works, so the refusal is the settings file's own.
    EXPECT_TRUE(evaluate(view, read_settings.arg(QLatin1String("../files/index.htm")))
                    .toString()
                    .contains(QLatin1String("home")));
    evaluate(view, QStringLiteral("document.getElementById('rogue-link').click()"));
    waitFor([] { return false; }, 1s);
    EXPECT_EQ(view->url().toLocalFile(), page);

    // Each shipped activity opens from its picture's link.
    for (const char* name : {"BalloonPop", "PaintBox", "StarCount"}) {
        bool ok = false;
        bool finished = false;
        auto c = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool success) {
            ok = success;
            finished = true;
        });
        evaluate(view, QStringLiteral("document.querySelector('a[href=\"%1/%1.html\"]').click()")
                           .arg(QLatin1String(name)));
        EXPECT_TRUE(waitFor([&] { return finished; })) << name;
        QObject::disconnect(c);
        EXPECT_TRUE(ok) << name;
        EXPECT_EQ(view->url().toLocalFile().toStdString(),
                  dir.file("Activities/" + std::string(name) + "/" + name + ".html"));
        EXPECT_FALSE(evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''"))
                         .toString()
                         .contains(QLatin1String("ERR_")))
            << name;
        view->load(QUrl::fromLocalFile(page));
        ASSERT_TRUE(waitFor([&] {
            return view->url().toLocalFile() == page &&
                   evaluate(view, QStringLiteral("document.readyState")).toString() ==
                       QLatin1String("complete");
        }));
    }
}

}  // namespace
}  // namespace tn
