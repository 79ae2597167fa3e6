#pragma once

// Printing: the session's printer, the print, print preview and page setup
// dialogs, and a picture laid on a page. The dialogs run through RunModal, so
// a test's modal script answers them (object names "print", "printPreview"
// and "pageSetup") and can point the printer at a PDF file.

#include <QRect>
#include <QSize>
#include <functional>

class QImage;
class QPainter;
class QPrinter;
class QWidget;

namespace platform {

// The printer that Print Setup sets up and Print and Print Preview use; made on first use.
QPrinter& SessionPrinter();

// Print Setup: the page setup dialog on the session printer. Returns IDOK or IDCANCEL.
int RunPrintSetup(QWidget* owner);

enum class PrintResult
{
    Printed,
    Cancelled,
    Failed, // the printer could not be started or finished
};
// Print: the print dialog, then paint draws the pages into the session printer.
// paint returns false when the printer could not be painted on.
PrintResult RunPrint(QWidget* owner, const std::function<bool(QPrinter&)>& paint);

// Print Preview: the preview dialog; paint draws the pages each time the preview asks.
// Returns the dialog's result (printing from the preview uses the same printer).
int RunPrintPreview(QWidget* owner, const std::function<bool(QPrinter&)>& paint);

// Where an image goes on a page: as large as fits, its shape kept, centred.
QRect FitOnPage(QSize image, QRect page);
// Draws the image over the page rectangle as FitOnPage places it, smoothed.
void DrawImageOnPage(QPainter& painter, const QImage& image, QRect page);
// One page holding the image on the printer's printable area; false when the
// printer could not be started or finished.
bool PrintImage(QPrinter& printer, const QImage& image);

} // namespace platform
