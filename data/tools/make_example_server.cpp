// Draws the pictures of the example update server at build time (an activity's 150x150.jpg and the
// suggested sites' pictures), so the example keeps no binary files in the history.
//
// Usage: tn_make_example_server <output folder>
// Writes activities/ShapeSorter/150x150.jpg, websites/starmap.jpg and websites/animals.jpg below it.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>

namespace {

bool picture(const QString& path, int width, int height, QColor background, QColor ink, const QString& text) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ink.lighter(150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.2, height * 0.25), width * 0.12, width * 0.12);
    p.drawRect(QRectF(width * 0.65, height * 0.12, width * 0.22, width * 0.22));
    p.setPen(ink);
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    font.setPixelSize(height / 6);
    p.setFont(font);
    p.drawText(QRectF(0, height * 0.45, width, height * 0.5), Qt::AlignCenter | Qt::TextWordWrap, text);
    p.end();
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "JPG", 90);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const bool ok = picture(out + QStringLiteral("activities/ShapeSorter/150x150.jpg"), 150, 150,
                            QColor(255, 251, 230), QColor(41, 51, 92), QStringLiteral("Shapes")) &&
                    picture(out + QStringLiteral("websites/starmap.jpg"), 320, 240, QColor(20, 24, 60),
                            QColor(255, 220, 90), QStringLiteral("Star Map")) &&
                    picture(out + QStringLiteral("websites/animals.jpg"), 320, 240, QColor(200, 235, 190),
                            QColor(90, 60, 30), QStringLiteral("Animal Sounds"));
    return ok ? 0 : 1;
}
