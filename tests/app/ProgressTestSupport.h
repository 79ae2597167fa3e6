#pragma once

// Puts other work in place of a progress operation for one test and the old
// work back afterwards.

#include "app/ProgressDlg.h"

#include <optional>
#include <utility>

class OperationOverride
{
public:
    OperationOverride(int code, ProgressWork work) : code(code)
    {
        auto& table = ProgressOperations();
        if (auto found = table.find(code); found != table.end())
            saved = found->second;
        table[code] = std::move(work);
    }
    ~OperationOverride()
    {
        if (saved)
            ProgressOperations()[code] = *saved;
        else
            ProgressOperations().erase(code);
    }
    OperationOverride(const OperationOverride&) = delete;
    OperationOverride& operator=(const OperationOverride&) = delete;

private:
    int code;
    std::optional<ProgressWork> saved;
};
