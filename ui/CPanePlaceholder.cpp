/*
 * Shows a framed panel with a bold heading and a dimmed, wrapped text, held in the vertical middle
 * by a stretch above and below. Only the text label is kept, so SetText can replace it later.
 */
#include "ui/CPanePlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

CPanePlaceholder::CPanePlaceholder(const QString& objectName, const QString& title, const QString& text,
                                   QWidget* parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setBold(true);
    // The heading is 15% larger than the label's default size.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("placeholderText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // The placeholder colour of the palette gives the text its dimmed look.
    m_text->setForegroundRole(QPalette::PlaceholderText);
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(m_text);
    layout->addStretch();
}

void CPanePlaceholder::SetText(const QString& text)
{
    m_text->setText(text);
}
