#pragma once
#include "ui/COptionPage.h"

// The "User" page: name, organisation, addresses and the post split size.
class CConfigUserPage : public COptionPage
{
    Q_OBJECT
public:
    enum Control
    {
        IDC_NAME = 1043,
        IDC_REPLY_TO = 1044,
        IDC_SPLIT_SIZE = 1045,
        IDC_ORGANIZATION = 1049,
        IDC_FROM = 1050,
    };
    explicit CConfigUserPage(QWidget* parent = nullptr);
};
