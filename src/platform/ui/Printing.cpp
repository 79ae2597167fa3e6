/*
 * Prints through one QPrinter shared by the setup, print and preview dialogs, so what the user
 * chooses in one is still set in the next. The callers supply a paint function that draws the
 * pages; RunPrint calls it once after OK, and the preview calls it whenever it needs the pages.
 * PrintImage is a ready-made body for such a function, laying one picture on the page through
 * DrawImageOnPage and FitOnPage.
 */
#include "platform/ui/Printing.h"

#include "platform/WinCodes.h"
#include "platform/ui/Modal.h"

#include <QCoreApplication>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <memory>

namespace platform {

namespace {

// Kept apart from SessionPrinter so that the clean-up routine can reach the pointer without
// creating a printer.
std::unique_ptr<QPrinter>& PrinterSlot()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

} // namespace

QPrinter& SessionPrinter()
{
    std::unique_ptr<QPrinter>& printer = PrinterSlot();
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The printer's engine belongs to the application's platform: it goes before the application.
        qAddPostRoutine([] { PrinterSlot().reset(); });
    }
    return *printer;
}

int RunPrintSetup(QWidget* owner)
{
    QPageSetupDialog dialog(&SessionPrinter(), owner);
    dialog.setObjectName(QStringLiteral("pageSetup"));
    return RunModal(dialog);
}

PrintResult RunPrint(QWidget* owner, const std::function<bool(QPrinter&)>& paint)
{
    QPrinter& printer = SessionPrinter();
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("print"));
    // One page is all there is to print.
    dialog.setOptions(dialog.options() &
                      ~(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                        QAbstractPrintDialog::PrintCurrentPage));
    if (RunModal(dialog) != IDOK)
        return PrintResult::Cancelled;
    return paint(printer) ? PrintResult::Printed : PrintResult::Failed;
}

int RunPrintPreview(QWidget* owner, const std::function<bool(QPrinter&)>& paint)
{
    QPrintPreviewDialog dialog(&SessionPrinter(), owner);
    dialog.setObjectName(QStringLiteral("printPreview"));
    // Holding paint by reference works because the dialog lives and runs only inside this
    // function. The result of paint is not used here.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* printer) {
        if (printer)
            paint(*printer);
    });
    return RunModal(dialog);
}

// A 200 x 100 image on a 1000 x 1000 page at (0, 0) scales to 1000 x 500 and lands at (0, 250). An
// empty image or page gives an empty rectangle.
QRect FitOnPage(QSize image, QRect page)
{
    if (image.isEmpty() || page.isEmpty())
        return {};
    const QSize size = image.scaled(page.size(), Qt::KeepAspectRatio);
    return {page.left() + (page.width() - size.width()) / 2, page.top() + (page.height() - size.height()) / 2,
            size.width(), size.height()};
}

void DrawImageOnPage(QPainter& painter, const QImage& image, QRect page)
{
    const QRect target = FitOnPage(image.size(), page);
    // Also catches a very thin image whose short side scales down to 0: 10000 x 1 on a 1000 x 1000
    // page becomes 1000 x 0.
    if (target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

bool PrintImage(QPrinter& printer, const QImage& image)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is the printable area's corner; its window is that area.
    DrawImageOnPage(painter, image, painter.window());
    // Ended explicitly, because the destructor would end the painting too but lose the result.
    return painter.end();
}

} // namespace platform
