#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <set>

class QMessageBox;
class QWidget;

namespace tn {

// The shell's message boxes, behind an interface so that form tests can answer them.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A plain information box with an OK button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // A box captioned "Warning" with Yes and No; true only for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // The same boxes with a caption of their own (an empty caption is the application's); by default
    // the caption is dropped, which is all a double that records texts needs.
    virtual void captionedInformation(QWidget* parent, const QString& text, const QString& caption) {
        (void)caption;
        information(parent, text);
    }
    virtual bool askYesNo(QWidget* parent, const QString& text, const QString& caption) {
        (void)caption;
        return confirm(parent, text);
    }
    // A file-open dialog starting in `folder`, with name filters in Qt's form ("Name (*.x);;...");
    // the chosen file, or nullopt when cancelled.
    virtual std::optional<QString> openFile(QWidget* parent, const QString& folder,
                                            const QString& filters) = 0;
};

// Real message boxes. Their frame offers no minimise or maximise button: a minimised modal box
// would leave the shell on the screen ignoring every click.
class QtDialogs final : public IDialogs {
public:
    void information(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void captionedInformation(QWidget* parent, const QString& text, const QString& caption) override;
    bool askYesNo(QWidget* parent, const QString& text, const QString& caption) override;
    std::optional<QString> openFile(QWidget* parent, const QString& folder, const QString& filters) override;
};

// A message that does not wait for its answer, for things that can happen again and again faster than
// anyone can answer (a page refused over and over). One information box with an OK button, made at the
// first show() and reused: shown without a modal loop, so nothing else of the shell waits on it, and
// without taking the keyboard from the window that has it (the password prompt keeps what the parent
// types). While it is on the screen, show() adds no second box; it only brings the box to the front,
// unless a window of the shell that waits for an answer is open, which stays in front.
class Notice final {
public:
    explicit Notice(QString text) : text_(std::move(text)) {}
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show();
    bool isVisible() const;
    // The box, null before the first show().
    QMessageBox* box() const { return box_; }

private:
    QString text_;
    QMessageBox* box_ = nullptr;
};

// Brings the shell's boxes back at once when something minimises them. A frame without a minimise
// button is not enough: a window manager's keys and menus, and other programs' requests, iconify any
// window. Watches every top-level dialog of the application (message boxes, the password prompt,
// the set-password form, the about box, file dialogs) and the windows passed to keep(); a box that
// is shown and becomes minimised is restored, raised and activated as soon as the event that
// reported it has been handled. Hidden boxes stay hidden.
class KeepBoxesShown final : public QObject {
    Q_OBJECT
public:
    // Watches the application while it lives.
    explicit KeepBoxesShown(QObject* parent = nullptr);
    ~KeepBoxesShown() override;
    // Watches a window that is no dialog too (the "Time Is Up" box).
    void keep(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::set<const QObject*> kept_;
};

}  // namespace tn
