#pragma once

// A property sheet: pages on tabs in a dialog with OK and Cancel (no Apply).
// A page is created (its OnInitDialog runs) the first time it is shown and
// reloads its controls each later time. Leaving a page saves and checks it
// and a failed check keeps it in front; OK checks the page in front, then
// every created page saves. A page never shown keeps its values.
//
// Pages belong to the caller and may outlive the sheet: the sheet hands them
// back (without parent) when it goes.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

class QDialogButtonBox;
class QTabWidget;

namespace platform {

class PropertyPage : public QWidget
{
    Q_OBJECT

public:
    // The object name is the page's template id; the title is its tab text.
    PropertyPage(const QString& title, int templateId, QWidget* parent = nullptr);

    const QString& Title() const { return title_; }
    bool IsCreated() const { return created_; }

    // The first time the page is shown: by default the controls are loaded from the values.
    virtual void OnInitDialog() { DoDataExchange(false); }
    // Loads the controls from the values (save false) or saves and checks them (save true).
    // False means a check failed: the message is shown and the field selected.
    virtual bool DoDataExchange(bool save)
    {
        (void)save;
        return true;
    }
    bool UpdateData(bool save) { return DoDataExchange(save); }

private:
    friend class PropertySheet;
    QString title_;
    bool created_ = false;
};

class PropertySheet : public QDialog, public DialogInit
{
    Q_OBJECT

public:
    PropertySheet(const QString& caption, const QString& objectName, QWidget* parent = nullptr);
    ~PropertySheet() override;

    void AddPage(PropertyPage& page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* Page(int index) const;
    int ActiveIndex() const { return active_; }
    PropertyPage* ActivePage() const { return Page(active_); }
    // Brings a page to the front as a click on its tab does; false when the page
    // in front failed its checks and stays.
    bool SetActivePage(int index);
    QTabWidget* Tabs() const { return tabs_; }

    // Creates the page in front (the first one unless chosen before).
    void OnInitDialog() override;
    // OK.
    void accept() override;

private:
    void OnTabChanged(int index);
    bool Leave(int index);
    void Activate(int index);
    void ShowSilently(int index);

    QTabWidget* tabs_;
    QDialogButtonBox* buttons_;
    std::vector<QPointer<PropertyPage>> pages_;
    int active_ = 0;
    bool initialised_ = false;
    bool switching_ = false;
};

} // namespace platform
