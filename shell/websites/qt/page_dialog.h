#pragma once

#include <QFrame>

class QLineEdit;

namespace tn {

// A web page's alert, confirm or prompt, drawn inside the browser it belongs to. It is a child
// widget of that browser, never a window of its own: no window manager decorates, moves or
// minimises it, and it blocks nothing but its own page, so every other control of the shell keeps
// working while it is open. It stays centred on the browser as the browser is resized.
//
// Enter or "OK" answers yes (with the text typed, for a prompt); Escape or "Cancel" answers no.
class PageDialog final : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt };

    // Longest message shown; a page's text beyond it is cut.
    static constexpr int kMaxMessage = 2000;

    PageDialog(QWidget* browser, Kind kind, const QString& message, const QString& default_text);

    QString text() const;

Q_SIGNALS:
    void answered(bool accepted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QLineEdit* input_ = nullptr;
};

}  // namespace tn
