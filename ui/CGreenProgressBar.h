#pragma once
#include <QProgressBar>

// A progress bar drawn green (0, 200, 0) on white, as every progress bar of the
// program is, whatever the style.
class CGreenProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit CGreenProgressBar(QWidget* parent = nullptr);
};
