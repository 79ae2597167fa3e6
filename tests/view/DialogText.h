#pragma once

// The text a dialog shows in a label or an edit box, "?" for none.

#include "platform/ui/Controls.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

inline std::string Text(QDialog& dialog, int id)
{
    if (auto* label = platform::Control<QLabel>(&dialog, id))
        return platform::FromQString(label->text());
    if (auto* edit = platform::Control<QLineEdit>(&dialog, id))
        return platform::FromQString(edit->text());
    if (auto* edit = platform::Control<QPlainTextEdit>(&dialog, id))
        return platform::FromQString(edit->toPlainText());
    return "?";
}
