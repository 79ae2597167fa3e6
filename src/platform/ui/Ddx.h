#pragma once

// Dialog data exchange: one pass that moves a dialog's plain members into its
// controls (load) or back out of them (save), finding each control by its id.
// Saving checks what it reads; the first failed check shows the platform's
// message, selects the field and stops the pass, so the dialog stays open.

#include <initializer_list>
#include <string>
#include <utility>

class QWidget;

namespace platform {

class Ddx
{
public:
    Ddx(QWidget& dialog, bool save);

    bool Saving() const { return save_; }
    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }

    // An edit holding a whole number. With limits a saved number outside them is refused.
    Ddx& Int(int id, int& value);
    Ddx& Int(int id, int& value, int minimum, int maximum);
    // An edit holding a real number, written with the type's significant digits.
    Ddx& Float(int id, float& value);
    Ddx& Float(int id, float& value, float minimum, float maximum);
    Ddx& Float(int id, double& value);
    Ddx& Float(int id, double& value, double minimum, double maximum);
    // An edit's text as it stands (UTF-8).
    Ddx& Text(int id, std::string& value);
    // A check box: 0 clear, 1 ticked, 2 indeterminate (three-state boxes only).
    Ddx& Check(int id, int& value);
    // A group of radio buttons in order: the index of the ticked one, -1 when none is.
    Ddx& Radio(std::initializer_list<int> ids, int& value);

    // A failed check of the dialog's own: the message, then the control selected.
    void Fail(QWidget* control, const std::string& text);
    // Text added after every refusal's message, e.g. what becomes of the edit.
    void AddToRefusals(std::string text) { refusalTail_ = std::move(text); }

private:
    template <class T> T* Find(int id) const;
    bool ReadNumber(int id, double& number, bool whole);

    QWidget& dialog_;
    bool save_;
    bool failed_ = false;
    std::string refusalTail_;
};

// The range message, e.g. "Please enter a number between 0 and 100.".
std::string RangeMessage(const std::string& minimum, const std::string& maximum);

} // namespace platform
