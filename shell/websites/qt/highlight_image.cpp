#include "websites/qt/highlight_image.h"

#include <QMouseEvent>
#include <QPainter>

namespace tn {

THighlightImage::THighlightImage(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void THighlightImage::paintEvent(QPaintEvent* event) {
    // A picture of exactly the control's size is copied as it is: the same pixels the label's own
    // painting gives, without its frame and style look-ups, which a carousel slot would otherwise
    // go through for every column it uncovers.
    const QPixmap shown = pixmap();
    if (isEnabled() && frameWidth() == 0 && !shown.isNull() &&
        shown.deviceIndependentSize() == QSizeF(size())) {
        QPainter p(this);
        p.drawPixmap(0, 0, shown);
        return;
    }
    QLabel::paintEvent(event);
}

void THighlightImage::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    Q_EMIT mouseEntered();
}

void THighlightImage::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    Q_EMIT mouseLeft();
}

void THighlightImage::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    Q_EMIT mouseMoved();
}

void THighlightImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Q_EMIT mousePressed();
}

void THighlightImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Q_EMIT mouseReleased();
    // A click is a release over the control, as a button counts it.
    if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

}  // namespace tn
