/*
 * Paints the application icon with QPainter on a fixed 256-unit grid and scales that drawing to
 * any requested square size. Render fills a transparent premultiplied ARGB image, scales the
 * painter by size/256 and runs the shared drawing routine. Icon collects renders at several fixed
 * sizes into one QIcon, so each size is drawn directly instead of being resampled from another.
 */
#include "ui/CAppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{
// Drawn on a 256 x 256 grid, the same shapes as the scalable icon file.
void Paint(QPainter& p)
{
    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor(0x3d, 0x8a, 0xe0));
    tile.setColorAt(1, QColor(0x1a, 0x4f, 0x9a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 44, 44);

    // The shapes are drawn in order of depth: tile, then sheet, then badge. Each one covers the
    // one before, so reordering them would hide shapes.
    QPainterPath sheet;
    sheet.moveTo(64, 44);
    sheet.lineTo(158, 44);
    sheet.lineTo(196, 82);
    sheet.lineTo(196, 212);
    sheet.lineTo(64, 212);
    sheet.closeSubpath();
    p.setBrush(QColor(0xfa, 0xfa, 0xf5));
    p.drawPath(sheet);
    p.setBrush(QColor(0xd0, 0xd8, 0xe4));
    p.drawPolygon(QPolygonF() << QPointF(158, 44) << QPointF(158, 82) << QPointF(196, 82));

    p.setBrush(QColor(0x1a, 0x4f, 0x9a));
    p.drawRect(QRectF(84, 72, 58, 14));
    p.setBrush(QColor(0x8a, 0x9b, 0xb4));
    for (int y : {104, 126, 148})
        p.drawRect(QRectF(84, y, 92, 9));
    p.drawRect(QRectF(84, 170, 52, 9));

    QLinearGradient badge(0, 140, 0, 236);
    badge.setColorAt(0, QColor(0x4c, 0xd0, 0x5a));
    badge.setColorAt(1, QColor(0x1f, 0x95, 0x2e));
    p.setBrush(badge);
    // Half of the 8-unit white outline falls outside the 92-unit circle, so the badge reaches 140
    // + 92 + 4 = 236, where its gradient ends.
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 8));
    p.drawEllipse(QRectF(140, 140, 92, 92));
    // The pen is cleared so the arrow polygon is drawn without an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF() << QPointF(176, 158) << QPointF(196, 158) << QPointF(196, 186)
                              << QPointF(212, 186) << QPointF(186, 214) << QPointF(160, 186)
                              << QPointF(176, 186));
}
} // namespace

QImage CAppIcon::Render(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: size 32 gives a scale of 0.125, so the 224-unit tile becomes 28 pixels wide.
    painter.scale(size / 256.0, size / 256.0);
    Paint(painter);
    return image;
}

QIcon CAppIcon::Icon()
{
    QIcon icon;
    // Each listed size gets its own pixmap; when asked for any other size, QIcon picks from these.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(Render(size)));
    return icon;
}
