// The Lake dialog's height label: its ampersand marks the mnemonic that takes
// the focus to the height box, and is not shown as a character.

#include "track/TrackPOD.h"
#include "water/ui/LakeDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(LakeDlgLabel, HeightLabelIsTheHeightBoxsBuddy)
{
    CTrackPOD track;
    CLakeDlg dialog(track, [] {});
    QLabel* height = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == "&Water height (terrain steps)")
            height = label;
    ASSERT_NE(height, nullptr);
    // A label shows its ampersand as a mnemonic only when it has a buddy.
    ASSERT_NE(height->buddy(), nullptr);
    EXPECT_NE(qobject_cast<QLineEdit*>(height->buddy()), nullptr);
}
