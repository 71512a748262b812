/*
 * Supplies the program's icons by EIcon value: each value indexes a table row that pairs a
 * freedesktop theme name with a routine drawing a fallback on a 16-unit grid. Icon asks the theme
 * first, falls back to the drawn set and keeps the result for the rest of the run. OwnIcon and
 * ThemeName read the same table directly.
 */
#include "ui/CToolbarIcons.h"

#include "ui/CIconPainter.h"

#include <QPainter>
#include <QPixmap>

#include <array>

namespace
{
// One table row: the theme name to ask for, and the routine that draws the icon when the theme has
// none.
struct CIconEntry
{
    const char* themeName;
    void (*paint)(CIconPainter&);
};

const QColor Green(40, 170, 50);
const QColor Blue(40, 110, 210);

// Built once, on first use. Rows are looked up by EIcon value, so their order must follow the
// enum. Several values share a theme name or a drawing; for example, Stop and StopAutoplay both
// paint a stop sign.
const std::array<CIconEntry, CToolbarIcons::Count>& Entries()
{
    static const std::array<CIconEntry, CToolbarIcons::Count> entries = {{
        {"view-refresh", [](CIconPainter& p) { p.SyncArrows(Blue); }},
        {"folder-download", [](CIconPainter& p) { p.Download(Green); }},
        {"media-playback-start", [](CIconPainter& p) { p.Download(Green); }},
        {"process-stop", [](CIconPainter& p) { p.StopSign(); }},
        {"go-next", [](CIconPainter& p) { p.Arrow(true, Blue); }},
        {"go-previous", [](CIconPainter& p) { p.Arrow(false, Blue); }},
        {"mail-reply-sender", [](CIconPainter& p) { p.Envelope(true); }},
        {"mail-reply-all", [](CIconPainter& p) { p.Bubbles(); }},
        {"edit-find", [](CIconPainter& p) { p.Magnifier(); }},
        {"preferences-system", [](CIconPainter& p) { p.Gear(); }},
        {"mail-attachment", [](CIconPainter& p) { p.Paperclip(false); }},
        {"edit-delete", [](CIconPainter& p) { p.Paperclip(true); }},
        {"edit-clear", [](CIconPainter& p) { p.Eraser(); }},
        {"mail-send", [](CIconPainter& p) { p.Send(); }},
        {"media-playback-start", [](CIconPainter& p) { p.Play(Green); }},
        {"media-skip-forward", [](CIconPainter& p) { p.SkipArrow(true); }},
        {"media-skip-backward", [](CIconPainter& p) { p.SkipArrow(false); }},
        {"media-playback-stop", [](CIconPainter& p) { p.StopSign(); }},
        {"folder-open", [](CIconPainter& p) { p.Folder(QColor(240, 190, 60)); }},
        {"media-record", [](CIconPainter& p) { p.Record(true); }},
        {"media-playback-pause", [](CIconPainter& p) { p.Record(false); }},
        {"edit-clear-all", [](CIconPainter& p) { p.Eraser(); }},
        {"network-idle", [](CIconPainter& p) { p.Dot(QColor(60, 180, 70), false); }},
        {"network-transmit-receive", [](CIconPainter& p) { p.Dot(QColor(240, 150, 20), true); }},
        {"network-workgroup", [](CIconPainter& p) { p.Globe(); }},
        {"network-server", [](CIconPainter& p) { p.Server(); }},
        {"folder", [](CIconPainter& p) { p.Folder(QColor(240, 190, 60)); }},
        {"text-x-generic", [](CIconPainter& p) { p.Newsgroup(); }},
        {"mail-read", [](CIconPainter& p) { p.Newsgroup(); }},
        {"mail-message-new", [](CIconPainter& p) { p.Send(); }},
        {"image-x-generic", [](CIconPainter& p) { p.Photo(); }},
        {"text-x-log", [](CIconPainter& p) { p.LogLines(); }},
    }};
    return entries;
}

// The drawings use a 16 by 16 coordinate space, which the scale maps onto the logical size. The
// ratio multiplies the physical pixels, so size 24 at ratio 2 gives a 48 by 48 pixmap drawn at
// scale 1.5.
QPixmap Draw(const CIconEntry& entry, int size, qreal ratio, bool disabled)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    // A disabled copy is the same drawing at 35 percent opacity.
    if (disabled)
        painter.setOpacity(0.35);
    CIconPainter icon(painter);
    entry.paint(icon);
    return pixmap;
}
} // namespace

const char* CToolbarIcons::ThemeName(EIcon icon)
{
    return Entries()[icon].themeName;
}

QIcon CToolbarIcons::OwnIcon(EIcon icon)
{
    QIcon result;
    // Five sizes times two ratios, each in a normal and a disabled form, make 20 pixmaps per icon.
    for (int size : {16, 22, 24, 32, 48})
        for (qreal ratio : {1.0, 2.0})
        {
            result.addPixmap(Draw(Entries()[icon], size, ratio, false), QIcon::Normal);
            result.addPixmap(Draw(Entries()[icon], size, ratio, true), QIcon::Disabled);
        }
    return result;
}

QIcon CToolbarIcons::Icon(EIcon icon)
{
    static std::array<QIcon, Count> cache;
    // The first call for a value fills its slot, and later calls return that slot unchanged, so a
    // theme switch during the run is not picked up. The fallback is drawn even when the theme has
    // the icon, because it is built as an argument.
    if (cache[icon].isNull())
        cache[icon] = QIcon::fromTheme(QString::fromLatin1(ThemeName(icon)), OwnIcon(icon));
    return cache[icon];
}
