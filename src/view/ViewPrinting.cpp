// File > Print and Print Preview: one page holding the view's current image,
// scaled to the page with its shape kept.

#include "app/OrmelApp.h"
#include "platform/WinCodes.h"
#include "platform/ui/Printing.h"
#include "platform/ui/UiPrompts.h"
#include "view/OrmelView.h"
#include "view/ViewGLSurface.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

// Connects the two print commands to handlers that take the view's current image and hand it to
// the platform's print or preview routine, which calls back to draw it on the printer. Both
// handlers do nothing while TrackBusy() holds.
void COrmelView::RegisterPrintCommands()
{
    commands.OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    commands.OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

QImage COrmelView::CurrentImage()
{
    // An OpenGL frame on screen is read back from its surface.
    if (UsingOpenGL() && glSurface && glSurface->isVisible() && glSurface->isValid()) {
        const QImage image = glSurface->grabFramebuffer();
        // A failed read-back gives a null image, and the kept frame below is painted instead.
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so whatever the painter leaves uncovered would
    // otherwise be garbage.
    image.fill(Qt::black);
    QPainter painter(&image);
    PaintKeptFrame(painter);
    return image;
}

void COrmelView::OnFilePrint()
{
    if (TrackBusy())
        return;
    // Taken once up front, so the callback draws this same image whenever it is called.
    const QImage image = CurrentImage();
    const platform::PrintResult result = platform::RunPrint(
        this, [&image](QPrinter& printer) { return platform::PrintImage(printer, image); });
    // Only Failed is reported; other results end silently.
    if (result == platform::PrintResult::Failed)
        platform::ShowMessage(this, "The printer could not be started. Nothing was printed.", "Print",
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void COrmelView::OnFilePrintPreview()
{
    if (TrackBusy())
        return;
    const QImage image = CurrentImage();
    platform::RunPrintPreview(this,
                              [&image](QPrinter& printer) { return platform::PrintImage(printer, image); });
}
