/*
 * Runs a tabbed dialog whose pages load and save their own controls. A click on a tab reaches
 * OnTabChanged, which goes through SetActivePage: Leave saves and checks the page in front, then
 * Activate shows the new one and creates or reloads it. active_ is the sheet's own record of the
 * page in front, and switching_ mutes the tab widget's signal while the sheet itself moves the
 * tabs. Pages are added first; OnInitDialog then creates the one in front, and until it has run,
 * choosing a page only records the index.
 */
#include "platform/ui/PropertySheet.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform {

PropertyPage::PropertyPage(const QString& title, int templateId, QWidget* parent)
    : QWidget(parent), title_(title)
{
    setObjectName(QString::number(templateId));
}

PropertySheet::PropertySheet(const QString& caption, const QString& objectName, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    SetControlId(buttons_->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons_->button(QDialogButtonBox::Cancel), IDCANCEL);
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::OnTabChanged);
}

// Without the disconnect, taking pages out would change the current tab and run checks and loads
// on pages during destruction. A page the caller has already destroyed reads as null and is
// skipped.
PropertySheet::~PropertySheet()
{
    // The pages are the caller's: take them out before the dialog deletes its children.
    disconnect(tabs_, nullptr, this, nullptr);
    for (const QPointer<PropertyPage>& page : pages_) {
        if (page)
            page->setParent(nullptr);
    }
}

void PropertySheet::AddPage(PropertyPage& page)
{
    pages_.emplace_back(&page);
    // The tab widget makes its first tab current and signals it, which must not count as a user's
    // click. Setting the index again keeps the recorded page in front.
    switching_ = true;
    tabs_->addTab(&page, page.Title());
    tabs_->setCurrentIndex(active_);
    switching_ = false;
}

PropertyPage* PropertySheet::Page(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return pages_[static_cast<std::size_t>(index)].data();
}

void PropertySheet::OnInitDialog()
{
    initialised_ = true;
    if (Page(active_))
        Activate(active_);
}

bool PropertySheet::SetActivePage(int index)
{
    if (!Page(index))
        return false;
    if (!initialised_) {
        active_ = index;
        ShowSilently(index);
        return true;
    }
    if (index == active_) {
        ShowSilently(index);
        return true;
    }
    if (!Leave(active_))
        return false;
    Activate(index);
    return true;
}

void PropertySheet::OnTabChanged(int index)
{
    if (switching_)
        return;
    // The page being left stays in front while it is checked; a failure keeps it there.
    ShowSilently(active_);
    SetActivePage(index);
}

// True means the page may be left. A page that was never created has no loaded controls to save,
// so it passes unchecked.
bool PropertySheet::Leave(int index)
{
    PropertyPage* page = Page(index);
    return !page || !page->created_ || page->DoDataExchange(true);
}

void PropertySheet::Activate(int index)
{
    ShowSilently(index);
    active_ = index;
    PropertyPage* page = Page(index);
    if (!page)
        return;
    if (!page->created_) {
        page->created_ = true;
        page->OnInitDialog();
    } else {
        page->DoDataExchange(false);
    }
}

void PropertySheet::ShowSilently(int index)
{
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
}

void PropertySheet::accept()
{
    if (!Leave(active_))
        return;
    // The other created pages save too; one that fails comes to the front with its message.
    const int front = active_;
    // The front page was saved by Leave above and is skipped. Each other page is shown before its
    // check, so that a failure message appears over the page it concerns.
    for (int index = 0; index < PageCount(); ++index) {
        PropertyPage* page = Page(index);
        if (index == front || !page || !page->created_)
            continue;
        ShowSilently(index);
        if (!page->DoDataExchange(true)) {
            // Makes the failing page the active one, in step with the tab on show; the dialog
            // stays open, and pages saved before it keep their new values.
            active_ = index;
            return;
        }
    }
    ShowSilently(front);
    QDialog::accept();
}

} // namespace platform
