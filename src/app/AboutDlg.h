#pragma once

// The About box: the version line, and a button that switches between the
// text page and the picture.

#include <QDialog>
#include <string>

class CAboutDlg : public QDialog
{
public:
    CAboutDlg(QWidget* parent, const std::string& versionText);

    // The date the program was built, as the compiler writes it ("Dec 14 2026").
    static std::string BuildDate();
    // Flips the visibility of the twelve controls of the two pages.
    void OnAbout();
};
