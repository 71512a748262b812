#pragma once
#include <QToolBar>

class CSlideShow;
class QSlider;
class QSpinBox;

// The media viewer's tool bar: a slider over the file list and the autoplay
// interval in seconds.
class CSlideCoolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit CSlideCoolBar(CSlideShow& view, QWidget* parent = nullptr);

    QSlider* Slider() const { return m_slider; }
    QSpinBox* IntervalBox() const { return m_interval; }

private:
    void SetRange(int count);

    CSlideShow& m_view;
    QSlider* m_slider;
    QSpinBox* m_interval;
};
