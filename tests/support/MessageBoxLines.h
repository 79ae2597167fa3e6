#pragma once

// How a message box shows its text: the lines its label breaks at the width
// the box gives it, found by the label's own wrapping.

#include "platform/ui/UiPrompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

namespace boxlines {

// The text the box shows.
inline QString BoxText(const QDialog& box)
{
    return box.property("text").toString();
}

// The box's label that shows its text.
inline QLabel* TextLabel(QDialog& box)
{
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == BoxText(box))
            return label;
    return nullptr;
}

// The lines of the text that the label breaks into more than one, each
// wrapped as a label like the box's would wrap it at the box's label width.
inline std::vector<std::string> BrokenLines(QDialog& box, bool listLinesOnly)
{
    std::vector<std::string> broken;
    QLabel* label = TextLabel(box);
    if (!label)
        return {"(no text label)"};
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setAlignment(label->alignment());
    probe.setWordWrap(label->wordWrap());
    probe.setContentsMargins(label->contentsMargins());
    probe.setMargin(label->margin());
    probe.setIndent(label->indent());
    for (QString line : BoxText(box).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || (listLinesOnly && !line.startsWith(' ')))
            continue;
        probe.setText(line);
        if (probe.heightForWidth(label->width()) > probe.heightForWidth(QWIDGETSIZE_MAX))
            broken.push_back(line.toStdString());
    }
    return broken;
}

// The box the platform shows for this message, shown (not run) and laid out.
inline std::unique_ptr<QDialog> ShownBox(const platform::MessageRequest& request)
{
    std::unique_ptr<QDialog> box = platform::MakeMessageBox(request);
    box->show();
    QCoreApplication::sendPostedEvents();
    return box;
}

} // namespace boxlines
