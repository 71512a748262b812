/*
 * Stacks the header list over the article view; only the article view grows.
 */
#include "ui/CRightPane.h"

CRightPane::CRightPane(QWidget* headerList, QWidget* articleView, QWidget* parent)
    : QSplitter(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("CRightPane"));
    setChildrenCollapsible(false);
    addWidget(headerList);
    addWidget(articleView);
    setStretchFactor(1, 1);
}
