#pragma once
#include <QSplitter>

// "Default Style" top row: the top-left form and the header list side by side.
class CTopPane : public QSplitter
{
    Q_OBJECT
public:
    CTopPane(QWidget* left, QWidget* headerList, QWidget* parent);
};
