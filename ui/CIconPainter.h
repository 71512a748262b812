#pragma once
#include <QColor>

class QPainter;

// Draws the program's own icons on a 16 x 16 grid (the painter is scaled to
// the pixmap); one function per picture.
class CIconPainter
{
public:
    explicit CIconPainter(QPainter& painter) : m_p(painter) {}

    void Arrow(bool right, const QColor& color);
    void Play(const QColor& color);
    void StopSign();
    void Download(const QColor& color);
    void SyncArrows(const QColor& color);
    void Envelope(bool replyArrow);
    void Bubbles();
    void Magnifier();
    void Gear();
    void Paperclip(bool cross);
    void Eraser();
    void Send();
    void SkipArrow(bool forward);
    void Folder(const QColor& color);
    void Record(bool on);
    void Dot(const QColor& color, bool busy);
    void Globe();
    void Server();
    void Newsgroup();
    void Photo();
    void LogLines();

private:
    void Cross(const QColor& color);
    QPainter& m_p;
};
