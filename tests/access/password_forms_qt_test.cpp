// The password prompt and the set-password form, driven through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "access/qt/password_check.h"
#include "access/qt/set_password_form.h"
#include "access/scramble.h"
#include "core/sounds.h"
#include "platform/doubles/recording.h"
#include "support/qt_support.h"

// Readable failure messages for QString values.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tn {
namespace {

using test::ScriptedDialogs;

// Gives Settings kRequiredLines empty lines, so every setting index exists. The password line
// starts empty, which the forms treat as no password stored.
Settings emptySettings() {
    Settings settings;
    for (std::size_t i = 0; i < setting::kRequiredLines; ++i)
        settings.lines().append("");
    return settings;
}

// Shared fixture. test::qtApp() runs before any widget is built. Sounds play through a recording
// sound system whose calls land in log. dialogs records each message it shows. The forms read
// caps_lock through lambdas, so a test can flip it while a form is open.
class FormsTest : public ::testing::Test {
protected:
    FormsTest() { test::qtApp(); }

    // Stores the password the way the set-password form does: scrambled, in the password line.
    void storePassword(const std::string& plain) { settings.set(setting::kPassword, ScrambleText(plain)); }
    std::vector<QString> messages() const { return dialogs.shown; }
    // Counts the log entries that begin with "play alert.wav", one per alert the prompt asks for.
    std::size_t alerts() const { return log->starting("play alert.wav").size(); }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    RecordingSoundSystem sound_system{log};
    Sounds sounds{sound_system, "/data/"};
    ScriptedDialogs dialogs;
    Settings settings = emptySettings();
    bool caps_lock = false;
};

class PromptTest : public FormsTest {
protected:
    // Wires the prompt's signals. An alert request plays Sounds::Alert, which alerts() counts. An
    // acceptance records its argument and captures the entered password and visibility at that
    // moment. Each cancellation is counted.
    PromptTest() {
        prompt = std::make_unique<TPasswordCheck>(settings, dialogs, [this] { return caps_lock; });
        QObject::connect(prompt.get(), &TPasswordCheck::alertSoundRequested,
                         [this] { sounds.play(Sounds::Alert); });
        QObject::connect(prompt.get(), &TPasswordCheck::passwordAccepted, [this](bool stored) {
            released.push_back(stored);
            // Captured inside the handler because the tests expect enteredPassword() to be empty
            // once OK has finished.
            entered_during_release = prompt->enteredPassword();
            visible_during_release = prompt->isVisible();
        });
        QObject::connect(prompt.get(), &TPasswordCheck::cancelled, [this] { ++cancels; });
    }

    void type(const QString& text) {
        // Cleared first, so each call replaces what an earlier case left rather than appending to
        // it.
        prompt->Edit1->clear();
        QTest::keyClicks(prompt->Edit1, text);
    }

    std::unique_ptr<TPasswordCheck> prompt;
    std::vector<bool> released;
    std::string entered_during_release;
    bool visible_during_release = false;
    int cancels = 0;
};

TEST_F(PromptTest, OkReleasesOnlyForTheRightEntry) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        QString typed;
        std::optional<bool> release;  // the handler's argument, when it runs
        bool complains;               // alert sound and "Incorrect Password!"
        QString edit_after;           // Edit1 while the prompt stays open
    };
    const std::vector<Case> cases = {
        {"right password", "Secret", "Secret", true, false, ""},
        {"wrong case keeps the masked text", "Secret", "secret", std::nullopt, true, "secret"},
        {"nothing typed with a password stored: nothing at all", "Secret", "", std::nullopt, false, ""},
        {"something typed with none stored empties the edit", std::nullopt, "x", std::nullopt, true, ""},
        {"nothing typed with none stored lets the parent in", std::nullopt, "", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty line stands for no stored password, as in emptySettings().
        settings.set(setting::kPassword, c.stored ? ScrambleText(*c.stored) : std::string());
        // The fixture is shared across loop iterations, so recorded releases, messages and sound
        // calls are reset for each case.
        released.clear();
        dialogs.shown.clear();
        log->calls.clear();

        prompt->openNonModal();
        ASSERT_TRUE(prompt->isVisible());
        type(c.typed);
        QTest::mouseClick(prompt->Button1, Qt::LeftButton);

        EXPECT_EQ(released.size(), c.release ? 1u : 0u);
        EXPECT_EQ(alerts(), c.complains ? 1u : 0u);
        EXPECT_EQ(messages(),
                  c.complains ? std::vector<QString>{"Incorrect Password!"} : std::vector<QString>{});
        // Whatever the outcome, the entered password is empty after OK.
        EXPECT_TRUE(prompt->enteredPassword().empty());
        if (c.release) {
            EXPECT_EQ(released[0], *c.release);
            // The release runs while the prompt is still up and knows what was typed.
            EXPECT_TRUE(visible_during_release);
            EXPECT_EQ(entered_during_release, c.typed.toStdString());
            EXPECT_FALSE(prompt->isVisible());
            EXPECT_TRUE(prompt->Edit1->text().isEmpty());
        } else {
            EXPECT_TRUE(prompt->isVisible());
            EXPECT_EQ(prompt->Edit1->text(), c.edit_after);
            // A prompt left open is hidden, so the next case's openNonModal starts fresh.
            prompt->hide();
        }
    }
    // No outcome of OK counts as a cancellation.
    EXPECT_EQ(cancels, 0);
}

TEST_F(PromptTest, EnterInTheEditActsAsOkOnce) {
    storePassword("Secret");
    prompt->openNonModal();
    type("wrong");
    QTest::keyClick(prompt->Edit1, Qt::Key_Return);
    // Return on a wrong entry behaves like OK: one message and one alert.
    EXPECT_EQ(messages(), std::vector<QString>{"Incorrect Password!"});
    EXPECT_EQ(alerts(), 1u);

    type("Secret");
    QTest::keyClick(prompt->Edit1, Qt::Key_Enter);
    // Enter on the right entry releases once and adds no second message.
    EXPECT_EQ(released, std::vector<bool>{true});
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(PromptTest, CancelEscapeAndCloseRequestsReleaseNothing) {
    storePassword("Secret");
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Cancel", [this] { QTest::mouseClick(prompt->Button2, Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(prompt->Edit1, Qt::Key_Escape); }},
        {"close request", [this] { prompt->close(); }},
    };
    // cancels is never reset, so the expected count rises by one per way of cancelling.
    int expected_cancels = 0;
    for (const auto& [what, cancel] : ways) {
        SCOPED_TRACE(what);
        prompt->openNonModal();
        type("Secret");
        cancel();
        EXPECT_EQ(cancels, ++expected_cancels);
        EXPECT_FALSE(prompt->isVisible());
        EXPECT_TRUE(prompt->Edit1->text().isEmpty());
        EXPECT_TRUE(prompt->enteredPassword().empty());
    }
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(messages().empty());
}

// The prompt runs no loop of its own: showPrompt() returns at once with the prompt showing and blocking the
// other windows, and what the opener gave it runs after the release, once the prompt has closed.
TEST_F(PromptTest, OpensWithoutALoopOfItsOwnAndRunsTheCloseHandlerAfterTheRelease) {
    storePassword("Secret");
    std::vector<std::string> order;
    QObject::connect(prompt.get(), &TPasswordCheck::passwordAccepted,
                     [&](bool) { order.push_back("release"); });
    prompt->showPrompt(
        [&] { order.push_back(prompt->isVisible() ? "closed handler, still shown" : "closed handler"); });
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), prompt.get());
    // The test expects this second handler never to run; only the first one given to an open
    // prompt is kept.
    prompt->showPrompt([&] { order.push_back("second handler"); });  // already open: only to the front
    type("Secret");
    QTest::mouseClick(prompt->Button1, Qt::LeftButton);
    // Release comes first, and the handler then sees the prompt already hidden, so "still shown"
    // must not appear.
    EXPECT_EQ(order, (std::vector<std::string>{"release", "closed handler"}));
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_TRUE(prompt->enteredPassword().empty());

    // Cancel runs it too, once.
    int closed = 0;
    prompt->showPrompt([&] { ++closed; });
    prompt->Button2Click();
    // A second Cancel finds no handler left, so the count stays at one.
    prompt->Button2Click();
    EXPECT_EQ(closed, 1);
}

// Both forms read the same caps_lock flag. The warning follows it when the form is shown, when an
// edit's text changes and when an edit is clicked, but not when the flag merely changes.
TEST_F(FormsTest, CapsLockWarningFollowsTheKeyboardOnShowEditAndClick) {
    TPasswordCheck prompt(settings, dialogs, [this] { return caps_lock; });
    TSetPWForm set_form(
        settings, dialogs, [] { return std::error_code(); }, [this] { return caps_lock; });
    struct Target {
        QWidget* form;
        QLineEdit* edit;
        QLabel* warning;
    };
    const std::vector<Target> targets = {
        {&prompt, prompt.Edit1, prompt.Label2},
        {&set_form, set_form.PWEdit, set_form.Label4},
        {&set_form, set_form.PWConfirmEdit, set_form.Label4},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.edit->objectName().toStdString());
        // The label's text is fixed; only its visibility tracks the keyboard.
        EXPECT_EQ(t.warning->text(), "CAUTION: CAPS-LOCK is on!");
        caps_lock = true;
        t.form->show();
        EXPECT_TRUE(t.warning->isVisible());

        caps_lock = false;  // toggled while the form is open: nothing changes until the edit is used
        EXPECT_TRUE(t.warning->isVisible());
        QTest::keyClicks(t.edit, "a");
        EXPECT_FALSE(t.warning->isVisible());

        caps_lock = true;
        QTest::mouseClick(t.edit, Qt::LeftButton);
        EXPECT_TRUE(t.warning->isVisible());
        caps_lock = false;
        // Clearing the edit counts as a text change, which hides the warning now that caps_lock is
        // false.
        t.edit->clear();
        EXPECT_FALSE(t.warning->isVisible());
        t.form->hide();
    }
}

class SetPasswordTest : public FormsTest {
protected:
    SetPasswordTest() {
        // The write callback records the password line as it stands at each write and returns
        // write_error; Caps Lock always reads as off.
        form = std::make_unique<TSetPWForm>(
            settings, dialogs,
            [this] {
                written.emplace_back(settings.line(setting::kPassword));
                return write_error;
            },
            [] { return false; });
        QObject::connect(form.get(), &TSetPWForm::passwordSaved, [this] {
            ++saved;
            // Recording the message count here lets a test check that "Password Saved" was shown
            // before the signal.
            messages_before_saved = dialogs.shown.size();
        });
    }

    void fill(const QString& password, const QString& confirm) {
        // setText fills both edits directly; the caps-lock path is not exercised here.
        form->PWEdit->setText(password);
        form->PWConfirmEdit->setText(confirm);
    }

    std::unique_ptr<TSetPWForm> form;
    std::vector<std::string> written;  // line 0 as each settings write saw it
    std::error_code write_error;
    int saved = 0;
    std::size_t messages_before_saved = 0;
};

TEST_F(SetPasswordTest, RefusesMismatchedAndEmptyPasswords) {
    struct Case {
        QString password, confirm, message;
    };
    // Empty fields ask for a password, while any mismatch, even with the first field empty,
    // reports "do not match". Every refusal empties both edits and keeps the form open.
    const std::vector<Case> cases = {
        {"", "", "You must enter a password to continue."},
        {"abc", "abd", "Passwords do not match"},
        {"", "abc", "Passwords do not match"},
    };
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs.shown.clear();
        fill(c.password, c.confirm);
        QTest::mouseClick(form->SpTBXButton1, Qt::LeftButton);
        EXPECT_EQ(messages(), std::vector<QString>{c.message});
        EXPECT_TRUE(form->PWEdit->text().isEmpty());
        EXPECT_TRUE(form->PWConfirmEdit->text().isEmpty());
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(settings.line(setting::kPassword).empty());
    EXPECT_EQ(saved, 0);
}

TEST_F(SetPasswordTest, CannotBeLeftWithoutSavingAPassword) {
    form->show();
    fill("abc", "abc");
    // Neither Escape nor a close request dismisses the form, and close() returns false.
    QTest::keyClick(form->PWEdit, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(saved, 0);
}

TEST_F(SetPasswordTest, SavesScrambledThenTellsThenHandsOver) {
    // openModal blocks in its own loop, so the input is queued 50 ms ahead and runs inside that
    // loop.
    QTimer::singleShot(50, form.get(), [this] {
        fill("Secret", "Secret");
        QTest::keyClick(form->PWConfirmEdit, Qt::Key_Return);  // the default button
    });

    form->openModal();

    // Exactly one write, made with the scrambled password already in the password line.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], ScrambleText("Secret"));
    EXPECT_EQ(settings.line(setting::kPassword), written[0]);
    EXPECT_EQ(messages(), std::vector<QString>{"Password Saved"});
    EXPECT_EQ(saved, 1);
    // One message, "Password Saved", was shown before passwordSaved fired.
    EXPECT_EQ(messages_before_saved, 1u);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->PWEdit->text().isEmpty());
    EXPECT_TRUE(form->PWConfirmEdit->text().isEmpty());
}

TEST_F(SetPasswordTest, AFailedWriteKeepsTheFormAndNoPassword) {
    // Every write now fails, as with a folder that cannot be written.
    write_error = std::make_error_code(std::errc::permission_denied);
    form->show();
    fill("Secret", "Secret");
    QTest::mouseClick(form->SpTBXButton1, Qt::LeftButton);

    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], ScrambleText("Secret"));  // the write was tried with the new line 0
    // The write saw the new line, yet the settings keep the empty password afterwards.
    EXPECT_TRUE(settings.line(setting::kPassword).empty());
    ASSERT_EQ(messages().size(), 1u);
    // The failure message names the settings file.
    EXPECT_TRUE(messages()[0].contains("files/config.ini")) << messages()[0].toStdString();
    EXPECT_NE(messages()[0], "Password Saved");
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(form->isVisible());
    // The typed text stays, so a second OK can retry without retyping.
    EXPECT_EQ(form->PWEdit->text(), "Secret");

    // Once the folder can be written, OK again is enough.
    write_error = {};
    // With write_error cleared, the same entry saves, and the form closes.
    QTest::mouseClick(form->SpTBXButton1, Qt::LeftButton);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(settings.line(setting::kPassword), ScrambleText("Secret"));
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace tn
