#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <functional>
#include <vector>

#include "core/qt/dialogs.h"

namespace tn::test {

// The one QApplication of a test process, created on first use.
QApplication& qtApp();

// The control of a window found by its type and object name, as a user's script would find it; the
// test fails (and null comes back) when the window has no such control.
template <class T>
T* control(const QObject* window, const char* name) {
    T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
}

// Runs act once, from the event loop, as soon as window is visible: the way to answer a modal window
// that the code under test is about to open (a zero-time timer could fire before it is open, if
// anything processes events on the way).
void whenShown(QWidget* window, std::function<void()> act);

// Message boxes answered by the test: confirm() returns the next scripted answer (No when none is
// left); every box is recorded.
class ScriptedDialogs final : public IDialogs {
public:
    void information(QWidget*, const QString& text) override { shown.push_back(text); }
    bool confirm(QWidget*, const QString& text) override {
        shown.push_back(text);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void captionedInformation(QWidget* parent, const QString& text, const QString& caption) override {
        captions.push_back(caption);
        information(parent, text);
    }
    bool askYesNo(QWidget* parent, const QString& text, const QString& caption) override {
        captions.push_back(caption);
        return confirm(parent, text);
    }
    std::optional<QString> openFile(QWidget*, const QString& folder, const QString&) override {
        shown.push_back(QStringLiteral("open file in ") + folder);
        if (files.empty()) return std::nullopt;
        QString f = files.front();
        files.erase(files.begin());
        return f;
    }
    std::vector<bool> answers;
    std::vector<QString> files;  // answers of openFile; none left means cancelled
    std::vector<QString> shown;
    std::vector<QString> captions;  // of the captioned boxes only, in order
};

}  // namespace tn::test
