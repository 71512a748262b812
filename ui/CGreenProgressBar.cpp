/*
 * Gives the bar a style sheet that paints its filled part green on a white track with a grey
 * border, and hides the percentage text.
 */
#include "ui/CGreenProgressBar.h"

CGreenProgressBar::CGreenProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid #a0a0a0; border-radius: 2px;"
                       " text-align: center; color: black; }"
                       "QProgressBar::chunk { background-color: rgb(0, 200, 0); }"));
    setTextVisible(false);
}
