// Renders the committed bitmap assets from icon.svg. Run once after changing the drawing:
//   cmake --build build/test --target render-assets && build/test/bin/render-assets assets
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The sizes of the hicolor icon theme that menus, docks and the tray ask for.
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage renderIcon(const QString& svgPath, int size) {
    QImageReader reader(svgPath);
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "render-assets: cannot read %s: %s\n", qPrintable(svgPath),
                     qPrintable(reader.errorString()));
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The stand-in picture of a link card without a preview image: a grey disc with a question mark.
QImage renderQuestion(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9e, 0xa7, 0xb3));
    painter.drawEllipse(QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(size * 60 / 100);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

bool save(const QImage& image, const QString& path) {
    QImageWriter writer(path);
    if (!writer.write(image)) {
        std::fprintf(stderr, "render-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    QDir().mkpath(dir + QStringLiteral("/hicolor"));
    const QString svg = dir + QStringLiteral("/icon.svg");
    const QImage big = renderIcon(svg, 256);
    const QImage small = renderIcon(svg, 48);
    if (big.isNull() || small.isNull()) {
        return 1;
    }
    bool ok = save(big, dir + QStringLiteral("/icon.png"));
    // The ICO handler writes one image per file; 48 pixels is crisp at tray sizes.
    ok = save(small, dir + QStringLiteral("/icon.ico")) && ok;
    ok = save(renderQuestion(128), dir + QStringLiteral("/question.png")) && ok;
    // The size a link card shows it at: the list's first screen decodes no more than it draws.
    ok = save(renderQuestion(64), dir + QStringLiteral("/question-64.png")) && ok;
    // The desktop's icon theme picks the drawn size closest to what it shows; scaling a large
    // picture down at run time would blur the small ones.
    for (const int size : kThemeSizes) {
        const QImage themed = renderIcon(svg, size);
        ok = !themed.isNull() &&
             save(themed, dir + QStringLiteral("/hicolor/forkwise-%1.png").arg(size)) && ok;
    }
    return ok ? 0 : 1;
}
