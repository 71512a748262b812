/*
 * Declares the Advanced options page and its control ids. Register and NumberEdit take these ids
 * to tie each widget to its setting. The two stored pointers let the compaction check box enable
 * or disable its day spin.
 */
#pragma once
#include "ui/COptionPage.h"

class QCheckBox;
class QSpinBox;

// The "Advanced" page: time-outs, retries, expiry, compaction and the layout style.
class CConfigAdvancedPage : public COptionPage
{
    Q_OBJECT
public:
    enum Control
    {
        IDC_CONNECTION_RETRY = 1006,
        IDC_CONNECT_TIMEOUT = 1048,
        IDC_RECEIVE_TIMEOUT = 1080,
        IDC_EXPIRATION_DAYS = 1087,
        IDC_DEFAULT_STYLE = 1143,
        IDC_OUTLOOK_STYLE = 1144,
        IDC_COMPACT_DATABASE = 1166,
        IDC_COMPACT_EVERY = 1167,
        IDC_SERVER_CONNECTIONS = 1168,
        IDC_MAX_ARTICLE_MEGABYTES = 1169,
    };
    explicit CConfigAdvancedPage(QWidget* parent = nullptr);

protected:
    void SetUp() override;

private:
    QSpinBox* DaysSpin(int control);
    void ApplyCompactState();

    QCheckBox* m_compact = nullptr;
    QSpinBox* m_every = nullptr;
};
