#pragma once
#include "db/CCategoryOptions.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The category sheet's "General Options" page: name, expiry days, autoscan switch.
class CUpdateCategoryDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CUpdateCategoryDlg(QWidget* parent);
    void Show(const CCategoryOptions& options);
    void Read(CCategoryOptions& options) const;
    bool IsNameBlank() const;
    void FocusName();

private:
    QLineEdit* m_name = nullptr;
    QSpinBox* m_expire = nullptr;
    QCheckBox* m_autoscan = nullptr;
};
