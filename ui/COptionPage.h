#pragma once
#include "core/CArchiveConfig.h"
#include "core/IOptionPage.h"

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class QLineEdit;

// One page of the option sheet: owns its settings section, keeps its controls by
// number for the section's Load and CollectControls, and checks the numeric fields
// of the range table before the page is left.
class COptionPage : public QWidget, public IOptionPage
{
    Q_OBJECT
public:
    COptionPage(std::unique_ptr<CArchiveConfig> section, QWidget* parent = nullptr);

    CArchiveConfig& Section() { return *m_section; }
    // The control with that number, or null.
    QWidget* Control(int control) const;

    // On first showing: the section's Load with the page, then the page's own set-up.
    void EnsureLoaded();
    // On leaving and on OK: false (after the range message, focus on the field)
    // when a field is out of its range; otherwise the section collects the controls.
    bool Leave();

    bool IsCheckControl(int control) const override;
    std::string GetControlText(int control) const override;
    void SetControlText(int control, const std::string& text) override;
    bool GetCheck(int control) const override;
    void SetCheck(int control, bool checked) override;

protected:
    void Register(int control, QWidget* widget);
    // A text box for a number: digits only, at most maxDigits of them.
    QLineEdit* NumberEdit(int control, int maxDigits);
    QLineEdit* TextEdit(int control);
    // Runs after Load, once.
    virtual void SetUp() {}

private:
    bool ValidateField(int control, const std::string& name);

    std::unique_ptr<CArchiveConfig> m_section;
    std::map<int, QWidget*> m_controls;
    std::vector<int> m_order; // the tab order, for the order of the checks
    bool m_setUp = false;
};
