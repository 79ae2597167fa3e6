#pragma once

// "Speed Limit": the speed limit of a course segment, and whether the segments
// with the same index in the other courses take it too.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <cstdint>

class CCourseSpeedDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CCourseSpeedDlg(QWidget* parent);

    // The largest value whose stored double still fits a segment's field.
    static constexpr int kMaxValue = 0x3FFFFFFF;

    uint32_t value = 0;      // 1142
    bool applyToAll = false; // 1143

    void OnInitDialog() override;

protected:
    void accept() override;
};
