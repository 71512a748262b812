/*
 * Draws each toolbar and status picture from vector shapes on the borrowed QPainter, in the
 * 16-unit grid the caller has scaled to. Two helpers in the anonymous namespace give the shared
 * look: Line makes a pen with round caps and joins, and Shade makes a vertical gradient brush that
 * is lighter at the top and darker at the bottom. Each function sets the pen and brush it needs
 * before drawing and leaves them set afterwards, so a caller should not rely on the painter's pen
 * or brush after a call. Only SkipArrow changes the transform, and it restores it. Within a
 * function, later shapes paint over earlier ones, so the order of the draw calls sets the
 * layering.
 */
#include "ui/CIconPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace
{
// Dark grey outline colour shared by several pictures.
const QColor Outline(60, 60, 60);

// Round caps and joins give strokes rounded ends and corners. The width is in grid units, so it
// grows with the painter's scale.
QPen Line(const QColor& color, qreal width = 1.2)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The gradient runs from y = top to y = bottom in the painter's logical coordinates, so top and
// bottom should span the shape being filled. For example, Shade(c, 1, 15) on a circle from 1 to 15
// is 135% light at its top edge and 115% dark at its bottom edge. Outside that range the end
// colours carry on.
QBrush Shade(const QColor& color, qreal top, qreal bottom)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, color.lighter(135));
    gradient.setColorAt(1, color.darker(115));
    return gradient;
}
} // namespace

// A round badge with a white block arrow. The left arrow is the right one mirrored about x = 8:
// each x becomes 16 - x, so the tip at 12 moves to 4 and the tail end at 4.5 moves to 11.5.
void CIconPainter::Arrow(bool right, const QColor& color)
{
    m_p.setPen(Line(color.darker(140), 0.8));
    m_p.setBrush(Shade(color, 1, 15));
    m_p.drawEllipse(QRectF(1, 1, 14, 14));
    QPolygonF arrow;
    if (right)
        arrow << QPointF(4.5, 6.5) << QPointF(8, 6.5) << QPointF(8, 4) << QPointF(12, 8) << QPointF(8, 12)
              << QPointF(8, 9.5) << QPointF(4.5, 9.5);
    else
        arrow << QPointF(11.5, 6.5) << QPointF(8, 6.5) << QPointF(8, 4) << QPointF(4, 8) << QPointF(8, 12)
              << QPointF(8, 9.5) << QPointF(11.5, 9.5);
    // The arrow has no outline, so it reads as a white cut-out on the shaded disc.
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(Qt::white);
    m_p.drawPolygon(arrow);
}

void CIconPainter::Play(const QColor& color)
{
    m_p.setPen(Line(color.darker(150), 0.8));
    m_p.setBrush(Shade(color, 2, 14));
    // The triangle points right with its tip at (14, 8), and the gradient spans its height from 2
    // to 14.
    m_p.drawPolygon(QPolygonF() << QPointF(4, 2) << QPointF(14, 8) << QPointF(4, 14));
}

void CIconPainter::StopSign()
{
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i)
    {
        // The first vertex at 22.5 degrees and steps of 45 put a flat edge at the top and at the
        // bottom. Radius 7 around (8, 8) keeps the shape within 1..15; for example, i = 0 gives
        // about (14.47, 10.68).
        const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(8 + 7 * std::cos(angle), 8 + 7 * std::sin(angle));
    }
    m_p.setPen(Line(QColor(130, 20, 20), 0.8));
    m_p.setBrush(Shade(QColor(215, 45, 40), 1, 15));
    m_p.drawPolygon(octagon);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(Qt::white);
    // A white bar 7 wide and 2 high, centred on (8, 8).
    m_p.drawRect(QRectF(4.5, 7, 7, 2));
}

void CIconPainter::Download(const QColor& color)
{
    // A tray with an arrow falling into it.
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(200, 200, 205), 10, 15));
    // The tray is drawn first. The arrow drawn after it reaches y 11.5, past the tray's top at y
    // 10, so the arrow sits in front.
    m_p.drawRoundedRect(QRectF(1.5, 10, 13, 4.5), 1, 1);
    m_p.setPen(Line(color.darker(150), 0.8));
    m_p.setBrush(Shade(color, 1, 12));
    m_p.drawPolygon(QPolygonF() << QPointF(6, 1) << QPointF(10, 1) << QPointF(10, 6) << QPointF(13, 6)
                                << QPointF(8, 11.5) << QPointF(3, 6) << QPointF(6, 6));
}

void CIconPainter::SyncArrows(const QColor& color)
{
    m_p.setPen(Line(color, 2));
    m_p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc runs from 30 to 180 degrees and the next from 210 to 360, which leaves gaps at 0..30 and
    // 180..210 for the arrowheads.
    m_p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    m_p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(color);
    // The second head is the first one turned half way round about (8, 8): (11, 1.5) becomes (5,
    // 14.5), and so on. Both are filled in the line colour with no outline.
    m_p.drawPolygon(QPolygonF() << QPointF(11, 1.5) << QPointF(15, 5.5) << QPointF(10, 6.5));
    m_p.drawPolygon(QPolygonF() << QPointF(5, 14.5) << QPointF(1, 10.5) << QPointF(6, 9.5));
}

void CIconPainter::Envelope(bool replyArrow)
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(250, 240, 200), 4, 14));
    m_p.drawRect(QRectF(1.5, 4.5, 13, 9));
    // The flap is a V from the two top corners down to (8, 10). With replyArrow false the function
    // returns here, leaving the outline pen and envelope brush set.
    m_p.drawPolyline(QPolygonF() << QPointF(1.5, 4.5) << QPointF(8, 10) << QPointF(14.5, 4.5));
    if (!replyArrow)
        return;
    m_p.setPen(Line(QColor(30, 110, 200), 1.8));
    m_p.setBrush(Qt::NoBrush);
    // A quadratic curve from (12, 7) over the control point (9, 0.5) to (3.5, 2.5). The filled
    // triangle after it is the arrowhead, pointing left with its tip at (1, 2.8).
    QPainterPath path(QPointF(12, 7));
    path.quadTo(QPointF(9, 0.5), QPointF(3.5, 2.5));
    m_p.drawPath(path);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(QColor(30, 110, 200));
    m_p.drawPolygon(QPolygonF() << QPointF(1, 2.8) << QPointF(5, 0) << QPointF(5, 5.2));
}

void CIconPainter::Bubbles()
{
    m_p.setPen(Line(QColor(40, 90, 160), 0.8));
    m_p.setBrush(Shade(QColor(120, 170, 235), 1, 10));
    m_p.drawRoundedRect(QRectF(1, 1.5, 10, 7), 2.5, 2.5);
    // The blue bubble at upper left is drawn first, then the green one at lower right over it.
    // Each tail is a small outlined triangle below its bubble.
    m_p.drawPolygon(QPolygonF() << QPointF(3, 8) << QPointF(3, 11) << QPointF(6, 8));
    m_p.setPen(Line(QColor(40, 120, 40), 0.8));
    m_p.setBrush(Shade(QColor(140, 210, 120), 6, 14));
    m_p.drawRoundedRect(QRectF(5.5, 6, 9.5, 6.5), 2.5, 2.5);
    m_p.drawPolygon(QPolygonF() << QPointF(13, 12) << QPointF(13, 15) << QPointF(10, 12));
}

void CIconPainter::Magnifier()
{
    m_p.setPen(Line(QColor(80, 60, 40), 2.6));
    // The handle is drawn first, so the lens outline and fill drawn after it lie over the handle's
    // inner end.
    m_p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    m_p.setPen(Line(Outline, 1.4));
    m_p.setBrush(Shade(QColor(190, 225, 250), 1, 12));
    m_p.drawEllipse(QRectF(1.5, 1.5, 9.5, 9.5));
}

void CIconPainter::Gear()
{
    // Eight teeth: the outline alternates between an outer and an inner radius.
    QPolygonF gear;
    for (int i = 0; i < 32; ++i)
    {
        const double angle = (i * 360.0 / 32 + 5.6) * M_PI / 180.0;
        // (i / 2) % 2 pairs the 32 vertices, which are 11.25 degrees apart: i = 0 and 1 lie on
        // radius 7.2, i = 2 and 3 on 5.4, and so on. Each tooth is therefore two outer points
        // followed by two inner points, which makes 16 pairs and 8 teeth.
        const double radius = (i / 2) % 2 == 0 ? 7.2 : 5.4;
        gear << QPointF(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
    }
    m_p.setPen(Line(QColor(70, 70, 80), 0.8));
    m_p.setBrush(Shade(QColor(150, 155, 170), 1, 15));
    m_p.drawPolygon(gear);
    // A white hub hole 5 across, centred on (8, 8), drawn with the gear's outline pen.
    m_p.setBrush(Qt::white);
    m_p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
}

void CIconPainter::Paperclip(bool cross)
{
    m_p.setPen(Line(QColor(90, 90, 110), 1.4));
    m_p.setBrush(Qt::NoBrush);
    // The clip is one path: down the right side, round the small bottom bend (a negative sweep
    // runs clockwise on screen), up the left side, over the larger top bend and down the outer
    // right side to (12.5, 11).
    QPainterPath clip(QPointF(10.5, 5));
    clip.lineTo(10.5, 12);
    clip.arcTo(QRectF(6, 10, 4.5, 4.5), 0, -180);
    clip.lineTo(6, 3.5);
    clip.arcTo(QRectF(6, 1.5, 6.5, 4.5), 180, -180);
    clip.lineTo(12.5, 11);
    // Shifted 2 units left to make room for the mark at x 9..15.
    m_p.drawPath(clip.translated(-2, 0));
    // A red cross when cross is true, otherwise a green plus, both in the lower right corner.
    if (cross)
        Cross(QColor(210, 40, 40));
    else
    {
        // The plus is two 6-unit strokes centred on (12, 12).
        m_p.setPen(Line(QColor(30, 150, 30), 2));
        m_p.drawLine(QPointF(12, 9), QPointF(12, 15));
        m_p.drawLine(QPointF(9, 12), QPointF(15, 12));
    }
}

void CIconPainter::Cross(const QColor& color)
{
    // Sets only the pen, since lines use no brush. The two strokes cross within the square from
    // 9.5 to 14.5.
    m_p.setPen(Line(color, 2));
    m_p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    m_p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
}

void CIconPainter::Eraser()
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(240, 130, 150), 2, 12));
    m_p.drawPolygon(QPolygonF() << QPointF(2, 10) << QPointF(9, 3) << QPointF(14, 8) << QPointF(7, 15));
    m_p.setBrush(QColor(235, 235, 240));
    // The grey polygon shares the body's corners (2, 10) and (7, 15) and covers its lower left end
    // as the rubber tip.
    m_p.drawPolygon(QPolygonF() << QPointF(2, 10) << QPointF(5, 7) << QPointF(10, 12) << QPointF(7, 15));
}

void CIconPainter::Send()
{
    m_p.setPen(Line(QColor(30, 80, 150), 0.8));
    m_p.setBrush(Shade(QColor(90, 150, 230), 1, 15));
    // The four points are the tail (1, 7), the tip (15, 1), the lower end (10, 15) and the notch
    // (7.5, 9). The darker triangle from the notch to the tip shades the fold.
    m_p.drawPolygon(QPolygonF() << QPointF(1, 7) << QPointF(15, 1) << QPointF(10, 15) << QPointF(7.5, 9));
    m_p.setBrush(QColor(50, 100, 180));
    m_p.drawPolygon(QPolygonF() << QPointF(7.5, 9) << QPointF(15, 1) << QPointF(8.5, 12.5));
}

void CIconPainter::SkipArrow(bool forward)
{
    // save and restore bracket the mirroring, so the flip does not carry over to later drawing on
    // the same painter.
    m_p.save();
    if (!forward)
    {
        // Going backward, x maps to 16 - x: the triangle then points left and the bar moves from
        // 11..13.5 to 2.5..5.
        m_p.translate(16, 0);
        m_p.scale(-1, 1);
    }
    m_p.setPen(Line(QColor(30, 90, 160), 0.8));
    m_p.setBrush(Shade(QColor(80, 140, 220), 3, 13));
    m_p.drawPolygon(QPolygonF() << QPointF(2, 3) << QPointF(10, 8) << QPointF(2, 13));
    m_p.drawRect(QRectF(11, 3, 2.5, 10));
    m_p.restore();
}

void CIconPainter::Folder(const QColor& color)
{
    m_p.setPen(Line(color.darker(160), 0.8));
    m_p.setBrush(color.darker(110));
    // The tab is drawn first in a flat, darker shade. The body starts at y 4.5 and covers the
    // tab's lower part, leaving 2 units of the tab (2.5..4.5) showing.
    m_p.drawRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
    m_p.setBrush(Shade(color, 4, 14));
    m_p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 1, 1);
}

void CIconPainter::Record(bool on)
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(245, 245, 240), 1, 15));
    m_p.drawRect(QRectF(2.5, 1.5, 11, 13));
    m_p.setPen(Line(QColor(150, 150, 150), 1));
    for (qreal y : {4.5, 7.0, 9.5})
        m_p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    // The white pen rings the status dot against the sheet. The dot is green when on and red when
    // off.
    m_p.setPen(Line(Qt::white, 0.8));
    m_p.setBrush(on ? QColor(30, 170, 30) : QColor(200, 40, 40));
    m_p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
}

void CIconPainter::Dot(const QColor& color, bool busy)
{
    // The radial highlight is centred up and to the left of the disc's centre ((6, 5) against (8,
    // 8)) with radius 8, so the light spot sits at the upper left.
    QRadialGradient gradient(QPointF(6, 5), 8);
    gradient.setColorAt(0, color.lighter(170));
    gradient.setColorAt(1, color.darker(120));
    m_p.setPen(Line(color.darker(170), 0.8));
    m_p.setBrush(gradient);
    m_p.drawEllipse(QRectF(2, 2, 12, 12));
    // Only a busy dot gets the white zigzag mark; an idle dot is the shaded disc alone.
    if (!busy)
        return;
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(Qt::white);
    m_p.drawPolygon(QPolygonF() << QPointF(9, 3.5) << QPointF(5, 8.5) << QPointF(7.8, 8.5)
                                << QPointF(6.5, 12.5) << QPointF(11, 7) << QPointF(8.2, 7));
}

void CIconPainter::Globe()
{
    m_p.setPen(Line(QColor(20, 80, 150), 0.9));
    m_p.setBrush(Shade(QColor(80, 150, 230), 1, 15));
    m_p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    m_p.setBrush(Qt::NoBrush);
    // A pale pen over the blue disc draws a meridian as an ellipse 6 wide, then an equator and two
    // shorter parallels.
    m_p.setPen(Line(QColor(230, 240, 255), 0.8));
    m_p.drawEllipse(QRectF(5, 1.5, 6, 13));
    m_p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    m_p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
    m_p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
}

void CIconPainter::Server()
{
    m_p.setPen(Line(QColor(50, 50, 60), 0.8));
    m_p.setBrush(Shade(QColor(150, 155, 170), 1, 15));
    m_p.drawRoundedRect(QRectF(3.5, 1, 9, 14), 1.2, 1.2);
    m_p.setBrush(QColor(60, 62, 70));
    // Three dark slots at y 3, 6 and 9, each 1.6 high. The green lamp below them has no outline.
    for (qreal y : {3.0, 6.0, 9.0})
        m_p.drawRect(QRectF(5, y, 6, 1.6));
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(QColor(40, 210, 60));
    m_p.drawEllipse(QRectF(9.3, 12, 1.8, 1.8));
}

void CIconPainter::Newsgroup()
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(250, 250, 245), 1, 15));
    QPolygonF sheet;
    // The sheet's upper right corner is cut off from (10.5, 1.5) to (13.5, 4.5).
    sheet << QPointF(2.5, 1.5) << QPointF(10.5, 1.5) << QPointF(13.5, 4.5) << QPointF(13.5, 14.5)
          << QPointF(2.5, 14.5);
    m_p.drawPolygon(sheet);
    m_p.setPen(Line(QColor(40, 100, 190), 1.1));
    for (qreal y : {5.5, 8.0, 10.5})
        m_p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    m_p.setPen(Line(QColor(40, 100, 190), 1.1));
    // A shorter last line at y 13 ends the three full ones.
    m_p.drawLine(QPointF(4.5, 13), QPointF(8.5, 13));
}

void CIconPainter::Photo()
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(120, 180, 240), 2, 14));
    m_p.drawRect(QRectF(1.5, 2.5, 13, 11));
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(QColor(60, 150, 60));
    // Hills along the bottom edge, then a yellow sun at the upper right, both drawn without
    // outlines inside the frame.
    m_p.drawPolygon(QPolygonF() << QPointF(2, 13) << QPointF(6.5, 7) << QPointF(10, 11) << QPointF(12, 9)
                                << QPointF(14, 13));
    m_p.setBrush(QColor(255, 220, 60));
    m_p.drawEllipse(QRectF(10, 4, 3, 3));
}

void CIconPainter::LogLines()
{
    m_p.setPen(Line(Outline, 0.8));
    m_p.setBrush(Shade(QColor(250, 250, 245), 1, 15));
    m_p.drawRect(QRectF(2.5, 1.5, 11, 13));
    m_p.setPen(Line(QColor(90, 90, 90), 1));
    for (qreal y : {4.5, 7.0, 9.5, 12.0})
        m_p.drawLine(QPointF(4.5, y), QPointF(y > 10 ? 8.5 : 11.5, y));
}
