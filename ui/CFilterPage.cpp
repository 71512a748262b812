/*
 * Builds a word-list page from a set of texts: object name, heading and an optional note. Show
 * fills the editor and the two switches from stored values, and Read returns them. Read converts
 * line breaks, so the stored text uses CR LF.
 */
#include "ui/CFilterPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CFilterPage::CFilterPage(QWidget* parent, const CTexts& texts) : QWidget(parent)
{
    // The object name comes from the texts, so pages built from this class can be told apart by
    // name.
    setObjectName(QString::fromLatin1(texts.objectName));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter one word or phrase to each line at a time."), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(texts.heading), this));
    // The ampersand makes "s" the access key; "&body" does the same for "b".
    m_subject = new QCheckBox(QStringLiteral("&subject"), this);
    m_subject->setObjectName(QStringLiteral("subject"));
    m_body = new QCheckBox(QStringLiteral("&body"), this);
    m_body->setObjectName(QStringLiteral("body"));
    row->addWidget(m_subject);
    row->addWidget(new QLabel(QStringLiteral("or"), this));
    row->addWidget(m_body);
    row->addStretch();
    layout->addLayout(row);
    m_words = new QPlainTextEdit(this);
    m_words->setObjectName(QStringLiteral("words"));
    // With no wrapping, each visual line is exactly one stored word or phrase.
    m_words->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus instead of inserting a tab character, which would otherwise end up
    // inside a phrase.
    m_words->setTabChangesFocus(true);
    layout->addWidget(m_words, 1);
    // A null note adds no label at all.
    if (texts.note)
    {
        auto* note = new QLabel(QString::fromLatin1(texts.note), this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
}

void CFilterPage::Show(const std::string& text, bool subject, bool body)
{
    m_words->setPlainText(QString::fromStdString(text));
    m_subject->setChecked(subject);
    m_body->setChecked(body);
}

void CFilterPage::Read(std::string& text, bool& subject, bool& body) const
{
    // Stored as typed, one line break per line.
    text = m_words->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
    subject = m_subject->isChecked();
    body = m_body->isChecked();
}
