#pragma once

// Reading a built menu in tests: an item by its command id (the action's
// object name), and the texts of its items with "-" for separators.

#include <QAction>
#include <QMenu>
#include <QString>
#include <string>
#include <vector>

inline QAction* Item(QMenu& menu, int id)
{
    for (QAction* a : menu.actions())
        if (a->objectName() == QString::number(id))
            return a;
    return nullptr;
}

inline std::vector<std::string> Texts(QMenu& menu)
{
    std::vector<std::string> texts;
    for (QAction* a : menu.actions())
        texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return texts;
}
