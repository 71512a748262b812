#pragma once
#include <QSplitter>

// "Outlook Style" right column: the header list above the article view.
class CRightPane : public QSplitter
{
    Q_OBJECT
public:
    CRightPane(QWidget* headerList, QWidget* articleView, QWidget* parent);
};
