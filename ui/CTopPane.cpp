/*
 * Lays the left form and the header list side by side; the list takes the extra width, and neither
 * pane can collapse.
 */
#include "ui/CTopPane.h"

CTopPane::CTopPane(QWidget* left, QWidget* headerList, QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("CTopPane"));
    setChildrenCollapsible(false);
    addWidget(left);
    addWidget(headerList);
    setStretchFactor(1, 1);
}
