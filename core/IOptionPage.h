#pragma once
#include <string>

// What a settings section needs of an option page: its controls by number.
class IOptionPage
{
public:
    virtual ~IOptionPage() = default;
    // True for check boxes and radio buttons, false for text boxes.
    virtual bool IsCheckControl(int control) const = 0;
    virtual std::string GetControlText(int control) const = 0;
    virtual void SetControlText(int control, const std::string& text) = 0;
    virtual bool GetCheck(int control) const = 0;
    virtual void SetCheck(int control, bool checked) = 0;
};
