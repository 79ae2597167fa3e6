/*
 * Keeps one shared set of pointers, all null at first use.
 */
#include "app/ToolWindows.h"

ToolWindowPointers& ToolWindows()
{
    static ToolWindowPointers pointers;
    return pointers;
}
