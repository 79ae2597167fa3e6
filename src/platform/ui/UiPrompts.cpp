#include "platform/ui/UiPrompts.h"

#include "platform/ui/Controls.h"
#include "platform/ui/FilePreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <algorithm>

namespace platform {

namespace {

QWidget* OwnerWidget(const void* owner)
{
    return const_cast<QWidget*>(static_cast<const QWidget*>(owner));
}

// The owner's screen, or the primary one without an owner; none without a screen.
const QScreen* OwnerScreen(const QWidget* owner)
{
    return owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
}

// The screen's horizontal dots per inch; 96 when there is no screen.
int ScreenDpi(const QWidget* owner)
{
    const QScreen* monitor = OwnerScreen(owner);
    return monitor ? static_cast<int>(monitor->logicalDotsPerInchX() + 0.5) : 96;
}

} // namespace

std::unique_ptr<QDialog> MakeFileDialog(const FileDialogRequest& request, bool save)
{
    const QString filters = ToQString(ToQtFilter(request.filter));
    auto made = std::make_unique<QFileDialog>(OwnerWidget(request.owner), ToQString(request.title),
                                              ToQString(request.startFolder), filters);
    QFileDialog& dialog = *made;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const bool several = !save && (request.flags & OFN_ALLOWMULTISELECT);
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : (several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    if (save && !(request.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);

    const QStringList names = dialog.nameFilters();
    if (request.filterIndex >= 1 && request.filterIndex <= names.size())
        dialog.selectNameFilter(names[request.filterIndex - 1]);
    if (!request.fileName.empty())
        dialog.selectFile(ToQString(request.fileName));

    if (request.checkBox) {
        // A native dialog cannot take an extra control: use Qt's own and add a row below it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* check = new QCheckBox(ToQString(WrapLines(request.checkBox->label, 90)), &dialog);
        SetControlId(check, request.checkBox->id);
        check->setChecked(request.checkBox->checked);
        check->setEnabled(request.checkBox->enabled);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(check, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(check);
    }

    // The preview beside the dialog, made at the first change of folder or selection.
    PreviewGeometry previewLayout;
    if (!save && request.preview &&
        MakePreviewGeometry(request.preview->cells, request.preview->columns, request.preview->cellWidth,
                            request.preview->cellHeight, ScreenDpi(OwnerWidget(request.owner)),
                            previewLayout)) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        AttachFilePreview(dialog, *request.preview, previewLayout);
    }

    return made;
}

namespace {

// Shows the dialog the request describes; on acceptance fills in the path and filter index.
bool RunFileDialog(FileDialogRequest& request, bool save)
{
    const std::unique_ptr<QDialog> made = MakeFileDialog(request, save);
    auto& dialog = static_cast<QFileDialog&>(*made);
    const QStringList names = dialog.nameFilters();
    QCheckBox* check = request.checkBox ? Control<QCheckBox>(&dialog, request.checkBox->id) : nullptr;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    request.fileNames.clear();
    for (const QString& path : chosen)
        request.fileNames.push_back(FromQString(path));
    QString path = chosen.front();
    if (save && !request.defaultExtension.empty() && QFileInfo(path).suffix().isEmpty())
        path += '.' + ToQString(request.defaultExtension);
    request.fileName = FromQString(path);
    const qsizetype index = names.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        request.filterIndex = static_cast<int>(index) + 1;
    if (check)
        request.checkBox->checked = check->isChecked();
    return true;
}

} // namespace

int ShowMessage(QWidget* owner, const std::string& text, const std::string& caption, unsigned style)
{
    return ShowMessageRaw(owner, text, caption, style);
}

void Beep(unsigned style)
{
    BeepRaw(style);
}

bool OpenFileDialog(QWidget* owner, FileDialogRequest& request)
{
    PromptBackend* backend = CurrentPromptBackend();
    if (!backend)
        return false;
    request.owner = owner;
    return backend->OpenFile(request);
}

bool SaveFileDialog(QWidget* owner, FileDialogRequest& request)
{
    PromptBackend* backend = CurrentPromptBackend();
    if (!backend)
        return false;
    request.owner = owner;
    return backend->SaveFile(request);
}

std::optional<std::string> BrowseFolder(QWidget* owner, const std::string& title, const std::string& start)
{
    PromptBackend* backend = CurrentPromptBackend();
    if (!backend)
        return std::nullopt;
    return backend->BrowseFolder(owner, title, start);
}

std::optional<ColorRef> PickColor(QWidget* owner, ColorRef initial)
{
    PromptBackend* backend = CurrentPromptBackend();
    if (!backend)
        return std::nullopt;
    return backend->PickColor(owner, initial);
}

namespace {

// The order of a box's buttons, left to right.
QList<QMessageBox::StandardButton> ButtonOrder(unsigned style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_YESNO:
        return {QMessageBox::Yes, QMessageBox::No};
    case MB_YESNOCANCEL:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

// Makes the box at least as wide as the text's widest list line, so that the
// names and paths a box lists are not broken in the middle, as far as the
// width Qt keeps a box to on this screen allows (beyond it Qt breaks a line
// anywhere). A spacer under the text widens the text's column; the text
// itself still wraps as Qt wraps it.
void KeepListLinesWhole(QMessageBox& box, const QString& text, const QWidget* owner)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QLabel* label = nullptr;
    for (QLabel* candidate : box.findChildren<QLabel*>())
        if (candidate->text() == text)
            label = candidate;
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    const QFontMetrics metrics(label->font());
    const QRect unbounded(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    int widest = 0;
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith(' ') && !line.startsWith('\t'))
            continue;
        const QRect extent = metrics.boundingRect(unbounded, Qt::AlignLeft | Qt::TextExpandTabs, line);
        widest = std::max(widest, extent.width());
    }
    if (widest == 0)
        return;
    const QMargins margins = label->contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * label->margin() + 2;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    if (grid->itemAtPosition(row + rows, column))
        row = grid->rowCount();
    else
        row += rows;
    auto* spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addItem(spacer, row, column, 1, columns);

    // What the box's other columns need, measured with the text wrapped.
    const QScreen* screen = OwnerScreen(owner);
    if (!screen)
        return;
    const int available = screen->availableGeometry().width();
    const int limit = available <= 1024 ? available : std::min(available - 480, 1000);
    const bool wrapped = label->wordWrap();
    label->setWordWrap(true);
    grid->invalidate();
    const int over = grid->totalMinimumSize().width() - limit;
    label->setWordWrap(wrapped);
    if (over > 0) {
        spacer->changeSize(std::max(0, width - over), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->invalidate();
    }
}

// The box a request shows, made but not shown.
std::unique_ptr<QMessageBox> MakeBox(const MessageRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.style & MB_ICONMASK) {
    case MB_ICONSTOP:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }

    const QList<QMessageBox::StandardButton> order = ButtonOrder(request.style);
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton button : order)
        buttons |= button;

    const std::string& caption = request.caption.empty() ? std::string(kAppName) : request.caption;
    auto box = std::make_unique<QMessageBox>(icon, ToQString(caption), ToQString(request.text), buttons,
                                             OwnerWidget(request.owner));
    // Names and paths may hold '<': never read the text as rich text.
    box->setTextFormat(Qt::PlainText);
    // The box sizes itself to its text alone, and the window manager cuts a longer caption:
    // keep it as wide as its caption and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int captionWidth = box->fontMetrics().horizontalAdvance(ToQString(caption)) + 150;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    KeepListLinesWhole(*box, ToQString(request.text), OwnerWidget(request.owner));
    const int defaultIndex = (request.style & MB_DEFBUTTON2) && order.size() > 1 ? 1 : 0;
    box->setDefaultButton(order[defaultIndex]);
    return box;
}

} // namespace

std::unique_ptr<QDialog> MakeMessageBox(const MessageRequest& request)
{
    return MakeBox(request);
}

int QtPromptBackend::Message(const MessageRequest& request)
{
    const std::unique_ptr<QMessageBox> box = MakeBox(request);
    box->exec();

    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return (request.style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

bool QtPromptBackend::OpenFile(FileDialogRequest& request)
{
    return RunFileDialog(request, false);
}

bool QtPromptBackend::SaveFile(FileDialogRequest& request)
{
    return RunFileDialog(request, true);
}

std::optional<std::string> QtPromptBackend::BrowseFolder(const void* owner, const std::string& title,
                                                         const std::string& startFolder)
{
    const QString folder =
        QFileDialog::getExistingDirectory(OwnerWidget(owner), ToQString(title), ToQString(startFolder));
    if (folder.isEmpty())
        return std::nullopt;
    return FromQString(folder);
}

std::optional<ColorRef> QtPromptBackend::PickColor(const void* owner, ColorRef initial)
{
    const QColor colour =
        QColorDialog::getColor(QColor(RedOf(initial), GreenOf(initial), BlueOf(initial)), OwnerWidget(owner));
    if (!colour.isValid())
        return std::nullopt;
    return Rgb(colour.red(), colour.green(), colour.blue());
}

void QtPromptBackend::Beep(unsigned)
{
    QApplication::beep();
}

std::string ToQtFilter(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        const QString patternText = parts[i + 1].trimmed();
        if (name.isEmpty() && patternText.isEmpty())
            break; // the "||" that ends the list
        QStringList patterns;
        for (const QString& raw : patternText.split(';', Qt::SkipEmptyParts)) {
            QString pattern = raw.trimmed();
            if (pattern.isEmpty())
                continue;
            // "*.*" matches every file on Windows, also those without a dot.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
            // Linux names are case-sensitive; the design's patterns were not.
            for (const QString& twin : {pattern, pattern.toUpper(), pattern.toLower()}) {
                if (!patterns.contains(twin))
                    patterns << twin;
            }
        }
        // The design's names often repeat their patterns, "Tracks (*.trk)": Qt shows its own list.
        const qsizetype open = name.lastIndexOf('(');
        if (name.endsWith(')') && open >= 0 && name.indexOf('*', open) >= 0)
            name = name.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(' '));
    }
    return FromQString(out.join(QStringLiteral(";;")));
}

} // namespace platform
