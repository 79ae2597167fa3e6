#pragma once

// The running program with its main view, as the view's widget tests drive
// it: started in a fresh folder, not view-only, with the frame's setting and
// notification channels delivered at once.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "view/OrmelView.h"

#include <QCoreApplication>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

class ViewAppFixture : public ::testing::Test, public RunningApp
{
protected:
    // Starts the program; view and doc are set when it returns true.
    bool StartView(const std::string& prefix)
    {
        ViewOnlyMode() = false;
        if (!Start(prefix))
            return false;
        view = app->Frame()->View();
        doc = app->Document();
        return view != nullptr;
    }
    void TearDown() override
    {
        ViewOnlyMode() = false;
        Stop();
    }
    void Setting(int code, std::intptr_t value)
    {
        app->Frame()->PostViewSetting(code, value);
        QCoreApplication::sendPostedEvents();
    }
    void Notify(int code, std::intptr_t value)
    {
        app->Frame()->PostViewNotify(code, value);
        QCoreApplication::sendPostedEvents();
    }
    CTrackPOD& Track() { return doc->track; }

    COrmelView* view = nullptr;
    COrmelDoc* doc = nullptr;
};
