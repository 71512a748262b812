/*
 * Ties a slider and an interval spin box to one CSlideShow: the view's list and index signals move
 * the slider, and the slider and spin box set the view's index and autoplay interval.
 */
#include "ui/CSlideCoolBar.h"

#include "ui/CSlideShow.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

CSlideCoolBar::CSlideCoolBar(CSlideShow& view, QWidget* parent)
    : QToolBar("Media Viewer", parent), m_view(view), m_slider(new QSlider(Qt::Horizontal, this)),
      m_interval(new QSpinBox(this))
{
    m_slider->setToolTip(
        "Slide through files or skip 10 files at a time \nby clicking on edge of slider bar.");
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setMinimumWidth(200);
    m_slider->setEnabled(false);
    SetRange(0);
    m_interval->setRange(1, 30);
    // The view keeps milliseconds, so its default 5000 shows as 5 s.
    m_interval->setValue(view.IntervalMs() / 1000);
    m_interval->setSuffix(" s");
    m_interval->setToolTip("Set autoplay timer in seconds");
    addWidget(m_slider);
    addSeparator();
    addWidget(new QLabel("Autoplay every ", this));
    addWidget(m_interval);

    connect(&view, &CSlideShow::listLoaded, this, &CSlideCoolBar::SetRange);
    connect(&view, &CSlideShow::indexChanged, this,
            [this](int index)
            {
                // Blocked so following the view does not send the value back to SetCurrentIndex;
                // index -1 (nothing shown yet) puts the slider at 0.
                const QSignalBlocker quiet(m_slider);
                m_slider->setValue(std::max(index, 0));
            });
    connect(m_slider, &QSlider::valueChanged, &view, &CSlideShow::SetCurrentIndex);
    connect(m_interval, &QSpinBox::valueChanged, &view, &CSlideShow::SetIntervalSeconds);
}

void CSlideCoolBar::SetRange(int count)
{
    const QSignalBlocker quiet(m_slider);
    // For 25 files the range is 0 to 24 with a tick every 2; for none it is 0 to 0 and the slider
    // is disabled.
    m_slider->setRange(0, std::max(count - 1, 0));
    m_slider->setPageStep(10);
    m_slider->setTickInterval(std::max(count / 10, 1));
    m_slider->setValue(0);
    m_slider->setEnabled(count > 0);
}
