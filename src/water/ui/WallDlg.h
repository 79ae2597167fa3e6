#pragma once

// "Wall" (dialog 253, modeless): one wall of the track edited live while the
// 3-D view stays usable. The view opens and closes it and keeps the wall list
// from before it opened, so Cancel puts everything back.

#include "water/WallList.h"

#include <QDialog>
#include <memory>
#include <string>

class QLineEdit;

namespace platform {
class UpDown;
}

// What the dialog asks of the view that opened it.
class WallDialogHost
{
public:
    virtual ~WallDialogHost() = default;
    virtual CWallList& HostWalls() = 0;
    // The wall and point to show picked; the view redraws.
    virtual void WallDialogPicked(int wall, int point) = 0;
    // The view's point deletion (its rules, the dialog's refresh).
    virtual void WallDialogDeletePoint(int wall, int point) = 0;
    // OK (apply) or Cancel.
    virtual void WallDialogClose(bool apply) = 0;
};

class CWallDlg : public QDialog
{
public:
    enum : int
    {
        kName = 1610,
        kSide = 1611,
        kClosed = 1612,
        kNoGroundLine = 1613,
        kThickness = 1614,
        kHeight = 1616,
        kAllAbove = 1618,
        kApplyAbove = 1620,
        kPoints = 1621,
        kX = 1622,
        kZ = 1624,
        kBend = 1626,
        kAbove = 1628,
        kGap = 1630,
        kMessage = 1631,
        kStartX = 1632,
        kStartZ = 1634,
        kHeading = 1636,
        kSetStart = 1638,
        kLength = 1639,
        kAddStraight = 1641,
        kRadius = 1642,
        kAngle = 1644,
        kLeft = 1646,
        kRight = 1647,
        kAddArc = 1648,
        kProblems = 1649,
        kDeletePoint = 1656,
    };

    CWallDlg(WallDialogHost& host, int wall, bool newWall, std::unique_ptr<CWallList> saved,
             bool modifiedAtOpening, QWidget* parent);

    void OnInitDialog();

    // What the view calls on the open dialog.
    void RefreshAll(int point = -1);
    void RefreshPoint();
    void SelectPointFromView(int point);

    int WallIndex() const { return wallIndex; }
    bool IsNewWall() const { return newWall; }
    bool Changed() const { return changed; }
    void SetChanged() { changed = true; }
    bool ModifiedAtOpening() const { return modifiedAtOpening; }
    int SelectedPoint() const { return selected; }
    const CWallList& SavedWalls() const { return *saved; }
    void SetClosing() { closing = true; }
    bool Closing() const { return closing; }
    // The edit fields that refuse to keep the wall.
    void FocusField(int id);

    // Handlers, reachable by tests.
    void OnEditChange(int id);
    void OnKillFocus(int id);
    void OnSpin(int editId, int delta);
    void OnClosed();
    void OnApplyAbove();
    void OnSetStart();
    void OnAddStraight();
    void OnAddArc();

protected:
    void accept() override;
    void reject() override;

private:
    WallEntry* Wall();
    WallPoint* Point();
    bool StartsStretch() const;
    QLineEdit* Edit(int id) const;
    void SetEditText(int id, const std::string& text);
    std::string EditText(int id) const;
    void SetMessage(const std::string& text);
    void FillWallFields();
    void FillPointList();
    std::string PointRow(int point) const;
    void FillPointFields();
    void FillShapeControls();
    void FillProblems();
    void AfterEdit();
    void ClampBendsAround(int point, bool& changedBend);

    WallDialogHost& host;
    int wallIndex = -1;
    bool newWall = false;
    std::unique_ptr<CWallList> saved;
    bool modifiedAtOpening = false;
    bool closing = false;
    bool changed = false;
    bool updating = false;
    int selected = -1;
};
