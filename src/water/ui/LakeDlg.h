#pragma once

// "Lake" (dialog 251): one lake's water height and reflective flag, edited in
// the track's lake set directly and re-solved after every change so that the
// view follows each step. Cancel puts the lake back (a new lake is removed).

#include "platform/ui/Modal.h"
#include "water/LakeSet.h"

#include <QDialog>
#include <functional>
#include <string>

class CTrackPOD;

namespace platform {
class UpDown;
}

class CLakeDlg : public QDialog, public platform::DialogInit
{
public:
    // refresh re-solves the lakes and redraws the view.
    CLakeDlg(CTrackPOD& track, std::function<void()> refresh, QWidget* parent = nullptr);

    // Set by the opener before the dialog runs.
    int lakeIndex = -1;
    bool newLake = false;
    // The view draws in software, which shows no lakes: the dialog says how to see them.
    bool softwareView = false;
    LakeEntry saved{};
    // The status bar's text after OK.
    std::function<void(const std::string&)> statusText;

    void OnInitDialog() override;
    void accept() override;
    void reject() override;

    // The control handlers, reachable by tests.
    void OnKillFocusHeight();
    void OnDeltaPos(int delta);
    void OnReflective();

private:
    LakeEntry* Lake();
    int32_t ReadHeight();
    void ApplyHeight(int32_t value);
    void Fill(bool withHeight);

    CTrackPOD& track;
    std::function<void()> refresh;
    platform::UpDown* spin = nullptr;
    bool updating = false;
    bool closing = false;
};
