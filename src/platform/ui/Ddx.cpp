/*
 * Moves values between a dialog's controls and the caller's variables, in the direction fixed by
 * save_ when the object is made. Each exchange method returns the object, so one chain serves both
 * loading and saving. A saved number goes from the edit's text through ReadNumber and any range
 * check, and is stored only when both pass. Once Fail sets failed_, the remaining exchanges do
 * nothing, while variables saved earlier keep their new values. A control that isn't found is
 * logged and skipped without counting as a failure.
 */
#include "platform/ui/Ddx.h"

#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <QtGlobal>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kIntMessage = "Please enter an integer.";
constexpr const char* kRealMessage = "Please enter a number.";

std::string_view TrimSpace(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A whole number with optional white space around it and an optional sign; nothing else.
std::optional<long long> ParseWhole(std::string_view text)
{
    text = TrimSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit must follow the sign, so an empty text, a lone "-" and "+-5" are refused here.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Trailing characters leave end short of the text, so "12a" is refused. Capping the magnitude
    // at the largest long long keeps the cast and the negation below from overflowing.
    if (ec != std::errc() || end != text.data() + text.size() ||
        magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    const long long value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

std::string FormatReal(double value, int digits)
{
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

void SetEditText(QLineEdit* edit, const std::string& text)
{
    edit->setText(ToQString(text));
}

} // namespace

std::string RangeMessage(const std::string& minimum, const std::string& maximum)
{
    return "Please enter a number between " + minimum + " and " + maximum + ".";
}

Ddx::Ddx(QWidget& dialog, bool save) : dialog_(dialog), save_(save) {}

// Returns null after logging when no control of type T is found under the id, so callers must test
// the result.
template <class T> T* Ddx::Find(int id) const
{
    T* control = Control<T>(&dialog_, id);
    if (!control)
        qWarning("Data exchange: control %d not found in dialog %s", id, qPrintable(dialog_.objectName()));
    return control;
}

// The tail is appended with nothing in between, so it must bring its own leading space. The
// control may be null: then only the message is shown, and the pass still counts as failed.
void Ddx::Fail(QWidget* control, const std::string& text)
{
    failed_ = true;
    ShowMessage(dialog_.window(), text + refusalTail_, "", MB_OK | MB_ICONEXCLAMATION);
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

// False means number was not written, for one of two reasons: the control is missing, which leaves
// failed_ clear and lets the chain go on, or the text was refused, which has already called Fail.
// Callers just return in both cases and must not report again.
bool Ddx::ReadNumber(int id, double& number, bool whole)
{
    auto* edit = Find<QLineEdit>(id);
    if (!edit)
        return false;
    const std::string text = FromQString(edit->text());
    if (whole) {
        const std::optional<long long> parsed = ParseWhole(text);
        // A whole number too large for int, such as 3000000000, gets the integer message here and
        // not the caller's range message.
        if (!parsed || *parsed < std::numeric_limits<int>::min() ||
            *parsed > std::numeric_limits<int>::max()) {
            Fail(edit, kIntMessage);
            return false;
        }
        // A double holds every int exactly, so Int can cast it back without loss.
        number = static_cast<double>(*parsed);
        return true;
    }
    // Infinities and NaN would pass any range check; they are no number a field can mean.
    const std::optional<double> parsed = ParseNumber(text);
    if (!parsed || !std::isfinite(*parsed)) {
        Fail(edit, kRealMessage);
        return false;
    }
    number = *parsed;
    return true;
}

Ddx& Ddx::Int(int id, int& value)
{
    return Int(id, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

Ddx& Ddx::Int(int id, int& value, int minimum, int maximum)
{
    if (failed_)
        return *this;
    if (!save_) {
        if (auto* edit = Find<QLineEdit>(id))
            SetEditText(edit, std::to_string(value));
        return *this;
    }
    double number = 0;
    if (!ReadNumber(id, number, true))
        return *this;
    const int read = static_cast<int>(number);
    // With limits 0 and 100, "150" parses but is refused here, and value keeps its old number.
    if (read < minimum || read > maximum) {
        Fail(Find<QLineEdit>(id), RangeMessage(std::to_string(minimum), std::to_string(maximum)));
        return *this;
    }
    value = read;
    return *this;
}

Ddx& Ddx::Float(int id, float& value)
{
    if (failed_)
        return *this;
    if (!save_) {
        if (auto* edit = Find<QLineEdit>(id))
            SetEditText(edit, FormatReal(value, std::numeric_limits<float>::digits10));
        return *this;
    }
    double number = 0;
    if (!ReadNumber(id, number, false))
        return *this;
    // Checked before the cast because a double beyond the float range, such as 1e39, has no
    // defined conversion to float.
    if (std::fabs(number) > std::numeric_limits<float>::max()) {
        Fail(Find<QLineEdit>(id), kRealMessage);
        return *this;
    }
    value = static_cast<float>(number);
    return *this;
}

Ddx& Ddx::Float(int id, float& value, float minimum, float maximum)
{
    if (failed_)
        return *this;
    if (!save_)
        return Float(id, value);
    double number = 0;
    if (!ReadNumber(id, number, false))
        return *this;
    if (number < minimum || number > maximum) {
        Fail(Find<QLineEdit>(id), RangeMessage(FormatReal(minimum, std::numeric_limits<float>::digits10),
                                               FormatReal(maximum, std::numeric_limits<float>::digits10)));
        return *this;
    }
    value = static_cast<float>(number);
    return *this;
}

Ddx& Ddx::Float(int id, double& value)
{
    return Float(id, value, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

Ddx& Ddx::Float(int id, double& value, double minimum, double maximum)
{
    if (failed_)
        return *this;
    if (!save_) {
        if (auto* edit = Find<QLineEdit>(id))
            SetEditText(edit, FormatReal(value, std::numeric_limits<double>::digits10));
        return *this;
    }
    double number = 0;
    if (!ReadNumber(id, number, false))
        return *this;
    if (number < minimum || number > maximum) {
        Fail(Find<QLineEdit>(id), RangeMessage(FormatReal(minimum, std::numeric_limits<double>::digits10),
                                               FormatReal(maximum, std::numeric_limits<double>::digits10)));
        return *this;
    }
    value = number;
    return *this;
}

Ddx& Ddx::Text(int id, std::string& value)
{
    if (failed_)
        return *this;
    auto* edit = Find<QLineEdit>(id);
    if (!edit)
        return *this;
    if (save_)
        value = FromQString(edit->text());
    else
        SetEditText(edit, value);
    return *this;
}

Ddx& Ddx::Check(int id, int& value)
{
    if (failed_)
        return *this;
    auto* box = Find<QCheckBox>(id);
    if (!box)
        return *this;
    if (save_) {
        switch (box->checkState()) {
        case Qt::Unchecked:
            value = 0;
            break;
        case Qt::Checked:
            value = 1;
            break;
        case Qt::PartiallyChecked:
            value = 2;
            break;
        }
        return *this;
    }
    // A 2 given to a two-state box takes the other branch and shows as ticked, so a later save
    // gives 1.
    if (value == 2 && box->isTristate())
        box->setCheckState(Qt::PartiallyChecked);
    else
        box->setCheckState(value != 0 ? Qt::Checked : Qt::Unchecked);
    return *this;
}

Ddx& Ddx::Radio(std::initializer_list<int> ids, int& value)
{
    if (failed_)
        return *this;
    if (save_) {
        int index = 0;
        // Set before the search, so that -1 stands when no button is ticked.
        value = -1;
        for (int id : ids) {
            if (auto* radio = Find<QRadioButton>(id); radio && radio->isChecked()) {
                value = index;
                break;
            }
            // Counts missing controls too, so an index stays tied to its place in ids: with the
            // third id ticked the value is 2 even if the first was not found.
            ++index;
        }
        return *this;
    }
    int index = 0;
    for (int id : ids) {
        if (auto* radio = Find<QRadioButton>(id)) {
            // An exclusive button refuses to be cleared directly; a value of -1 clears them all.
            const bool exclusive = radio->autoExclusive();
            radio->setAutoExclusive(false);
            // A value outside the list's positions matches no index and clears the whole group,
            // just as -1 does.
            radio->setChecked(index == value);
            radio->setAutoExclusive(exclusive);
        }
        ++index;
    }
    return *this;
}

} // namespace platform
