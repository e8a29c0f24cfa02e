/*
 * Builds a page's dialog as a child frame of the browser: a heading, the page's message cut to
 * kMaxMessage characters, a line edit for a prompt, and OK plus Cancel except for an alert. Every
 * way of answering (the buttons, Return in the line edit, Return, Enter or Escape on the frame)
 * ends in the single answered signal, and text() reads the typed value afterwards. The frame
 * filters its browser's events, so place() recentres it on each resize and each time it is shown.
 */
#include "websites/qt/page_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tn {

PageDialog::PageDialog(QWidget* browser, Kind kind, const QString& message, const QString& default_text)
    : QFrame(browser) {
    setObjectName(QStringLiteral("PageDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#PageDialog { background: #f4f4f4; border: 2px solid #3a78c8; }"));

    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("This page says:"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(heading);
    // The page's words are shown as they are: plain text, never markup or links.
    auto* text = new QLabel(message.left(kMaxMessage), this);
    text->setObjectName(QStringLiteral("PageDialogMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(text);
    if (kind == Kind::Prompt) {
        input_ = new QLineEdit(default_text, this);
        input_->setObjectName(QStringLiteral("PageDialogText"));
        connect(input_, &QLineEdit::returnPressed, this, [this] { Q_EMIT answered(true); });
        column->addWidget(input_);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PageDialogOk"));
    connect(ok, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    row->addWidget(ok);
    if (kind != Kind::Alert) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("PageDialogCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT answered(false); });
        row->addWidget(cancel);
    }
    column->addLayout(row);

    browser->installEventFilter(this);
    // setFocus in showEvent lands on the line edit for a prompt, otherwise on OK.
    setFocusProxy(input_ ? static_cast<QWidget*>(input_) : ok);
}

QString PageDialog::text() const {
    // Alerts and confirms have no line edit and give an empty string.
    return input_ ? input_->text() : QString();
}

void PageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            Q_EMIT answered(false);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT answered(true);
            return;
        default:
            // Other keys go to the base class as usual.
            QFrame::keyPressEvent(event);
    }
}

bool PageDialog::eventFilter(QObject* watched, QEvent* event) {
    // parentWidget() is the browser passed to the constructor.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void PageDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    place();
    raise();
    setFocus();
}

void PageDialog::place() {
    const QRect area = parentWidget()->rect();
    // The width is the browser's less 20, kept within 160..420: 1000 gives 420, 300 gives 280, 100
    // gives 160.
    const int width = qMin(420, qMax(160, area.width() - 20));
    // The word-wrapped message gives the layout a height for each width; where none is given (-1),
    // the size hint's height is used.
    resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    // Runs after resize so rect() is the new size; the offset puts the frame's centre on the
    // browser's centre.
    move(area.center() - rect().center());
}

}  // namespace tn
