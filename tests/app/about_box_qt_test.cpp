// The about box and the parents' guide.
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <filesystem>

#include "app/admin_panel.h"
#include "app/help_viewer.h"
#include "app/main_form.h"
#include "app/shell_assembly.h"
#include "support/idle_pipe.h"
#include "support/qt_support.h"
#include "support/shell_services.h"
#include "support/temp_dir.h"
#include "support/web_view_support.h"
#include "websites/qt/web_engine.h"

namespace tn {
namespace {

TEST(AboutBoxTest, ReadsTheTextAtEveryOpeningAndClosesOnlyThroughOk) {
    test::qtApp();
    test::TempDir dir;
    dir.write("files/readme.txt", "Version one");
    // The data directory is passed with a trailing slash, and the box reads files/readme.txt from
    // it as soon as it is made.
    TAboutBox box(dir.path() + "/", defaultFileSystem());
    EXPECT_EQ(box.AboutMemo->toPlainText(), QStringLiteral("Version one"));

    dir.write("files/readme.txt", "Version two");
    bool refused = false;
    // whenShown runs the callback once the box is visible, inside the modal loop that openModal
    // starts.
    test::whenShown(&box, [&] {
        QCloseEvent close_request;
        QCoreApplication::sendEvent(&box, &close_request);
        box.reject();  // Escape
        // refused is true only when the box is still open after both the close request and Escape,
        // and the close event was not accepted.
        refused = box.isVisible() && !close_request.isAccepted();
        box.SpTBXButton1->click();
    });
    box.openModal();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(box.isVisible());
    // The file was rewritten before reopening, so the text is read again at each opening.
    EXPECT_EQ(box.AboutMemo->toPlainText(), QStringLiteral("Version two"));

    std::filesystem::remove(dir.file("files/readme.txt"));
    test::whenShown(&box, [&] { box.SpTBXButton1Click(); });
    box.openModal();
    // A missing text is replaced by a message that quotes the relative path.
    EXPECT_TRUE(box.AboutMemo->toPlainText().contains(QStringLiteral("\"files/readme.txt\"")));

    // A named pipe in the text's place (opening it would wait for a writer) reads as a missing text.
    const test::IdlePipe pipe(dir.file("files/readme.txt"));
    box.AboutMemo->clear();
    test::whenShown(&box, [&] { box.SpTBXButton1Click(); });
    box.openModal();
    EXPECT_TRUE(box.AboutMemo->toPlainText().contains(QStringLiteral("\"files/readme.txt\"")));
    // readerWasStuck being false shows the box gave up without blocking on the pipe.
    EXPECT_FALSE(pipe.readerWasStuck());
}

TEST(AboutBoxTest, HelpShowsTheGuideInsideTheShellAndAboutIsACommandOnThePanelStrip) {
    test::qtApp();
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("Activities"));
    dir.write("files/config.ini", test::minimalSettingsText());
    test::RecordingServices doubles;
    auto shell = doubles.startShell(dir.path() + "/");
    TForm1& form = shell.form();
    // The startup calls are cleared, so the later check sees only what the help button did.
    doubles.log->calls.clear();

    AdminPanel* panel = test::control<AdminPanel>(&form, "TestPanel");
    auto* help = panel->findChild<QPushButton*>(QStringLiteral("SpTBXButton8"));
    const std::string guide = dir.path() + "/Tumblenest_How_To.pdf";
    // With the guide missing, a message gives its full path and no viewer is created.
    help->click();  // no guide: said so
    ASSERT_FALSE(doubles.dialogs.shown.empty());
    EXPECT_EQ(doubles.dialogs.shown.back(),
              QString::fromStdString("The parents' guide is missing: " + guide));
    EXPECT_EQ(form.findChild<THelpViewer*>(), nullptr);

    // The shipped guide shows in the shell's own viewer; nothing is handed to another program.
    std::filesystem::copy_file(TN_BIN_DIR "/Tumblenest_How_To.pdf", guide);
    help->click();
    auto* viewer = form.findChild<THelpViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    bool loaded = false;
    QObject::connect(viewer->HelpBrowser, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(test::waitFor([&] { return loaded; })) << "the guide did not load";
    const QUrl guide_url = QUrl::fromLocalFile(QString::fromStdString(guide));
    EXPECT_EQ(viewer->HelpBrowser->url(), guide_url);
    // No call reached the recording services, so the guide was not handed to another program.
    EXPECT_TRUE(doubles.log->calls.empty());
    // Its browser shows the guide and nothing else; the child's browsers still have no PDF viewer.
    viewer->HelpBrowser->load(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    viewer->HelpBrowser->load(QUrl::fromLocalFile(QString::fromStdString(dir.file("files/config.ini"))));
    test::settle();
    EXPECT_EQ(viewer->HelpBrowser->url(), guide_url);
    // The viewer uses its own profile, apart from the shell's, whose PDF viewer stays disabled.
    EXPECT_NE(viewer->HelpBrowser->page()->profile(), shellWebProfile());
    EXPECT_FALSE(shellWebProfile()->settings()->testAttribute(QWebEngineSettings::PdfViewerEnabled));
    viewer->CloseButton->click();
    EXPECT_FALSE(viewer->isVisible());

    auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("SpTBXTabControl1"));
    tabs->setCurrentIndex(1);  // Timer
    bool opened = false;
    test::whenShown(form.aboutBox(), [&] {
        opened = form.aboutBox()->isVisible();
        form.aboutBox()->SpTBXButton1Click();
    });
    // Choosing the last tab opens the about box, and the tab control then goes back to index 1,
    // the tab that was selected before.
    tabs->setCurrentIndex(tabs->count() - 1);  // "About"
    EXPECT_TRUE(opened);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

}  // namespace
}  // namespace tn
