#pragma once
#include <QWidget>

#include <string>

class QCheckBox;
class QPlainTextEdit;

// One word-list page of the category sheet: a list of words or phrases (one a
// line) and the "subject" and "body" switches that put it in force. The include
// and exclude pages are this page with their own texts.
class CFilterPage : public QWidget
{
    Q_OBJECT
public:
    struct CTexts
    {
        const char* objectName;
        const char* heading;
        const char* note; // nullptr: none
    };

    CFilterPage(QWidget* parent, const CTexts& texts);
    void Show(const std::string& text, bool subject, bool body);
    void Read(std::string& text, bool& subject, bool& body) const;

private:
    QCheckBox* m_subject = nullptr;
    QCheckBox* m_body = nullptr;
    QPlainTextEdit* m_words = nullptr;
};
