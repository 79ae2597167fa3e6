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
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

namespace platform {

namespace {

QWidget* OwnerWidget(const void* owner)
{
    return const_cast<QWidget*>(static_cast<const QWidget*>(owner));
}

// The screen's horizontal dots per inch; 96 when there is no screen.
int ScreenDpi(const QWidget* owner)
{
    const QScreen* monitor = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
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

int QtPromptBackend::Message(const MessageRequest& request)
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

    const unsigned type = request.style & MB_TYPEMASK;
    QList<QMessageBox::StandardButton> order;
    switch (type) {
    case MB_OKCANCEL:
        order = {QMessageBox::Ok, QMessageBox::Cancel};
        break;
    case MB_YESNO:
        order = {QMessageBox::Yes, QMessageBox::No};
        break;
    case MB_YESNOCANCEL:
        order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        break;
    default:
        order = {QMessageBox::Ok};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton button : order)
        buttons |= button;

    const std::string& caption = request.caption.empty() ? std::string(kAppName) : request.caption;
    QMessageBox box(icon, ToQString(caption), ToQString(request.text), buttons, OwnerWidget(request.owner));
    // Names and paths may hold '<': never read the text as rich text.
    box.setTextFormat(Qt::PlainText);
    // The box sizes itself to its text alone, and the window manager cuts a longer caption:
    // keep it as wide as its caption and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int captionWidth = box.fontMetrics().horizontalAdvance(ToQString(caption)) + 150;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int defaultIndex = (request.style & MB_DEFBUTTON2) && order.size() > 1 ? 1 : 0;
    box.setDefaultButton(order[defaultIndex]);
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return type == MB_OK ? IDOK : IDCANCEL;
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
