// File > Print, Print Preview and Print Setup: the dialogs are answered by the
// script, the page goes to a PDF file, and what is printed is the view's image.

#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "platform/ui/Printing.h"
#include "support/ScriptedPrompts.h"
#include "view/ViewAppFixture.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the print commands through the frame's command router and checks what comes out. A scripted
// handler receives the dialog a command opens, inspects it and returns the button, and for a real
// print it first points the session printer at a file in the test's folder. The tests then read
// that file as bytes, or look for its absence. One test leaves the menu aside and draws the view's
// image onto a page held in memory, to compare the pixels. The session printer is shared between
// tests, so its file name is cleared before the app is stopped.
class PrintingTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-print-"));
        pdf = folder / "view.pdf";
    }
    void TearDown() override
    {
        // The next test starts from the printer's own choice again.
        platform::SessionPrinter().setOutputFileName({});
        ViewAppFixture::TearDown();
    }
    // The print dialog answered OK with the printer pointed at a PDF file.
    std::function<int(QDialog&)> PrintTo(const std::filesystem::path& path)
    {
        // The path is captured by value, because the handler runs later, when a path built in the
        // call's argument is already gone.
        return [this, path](QDialog& dialog) {
            auto* print = dynamic_cast<QPrintDialog*>(&dialog);
            EXPECT_NE(print, nullptr);
            // EXPECT does not stop the handler, so a wrong kind of dialog is answered with Cancel
            // before the null pointer can be used.
            if (!print)
                return platform::IDCANCEL;
            EXPECT_EQ(print->printer(), &platform::SessionPrinter());
            EXPECT_EQ(print->parentWidget(), view);
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(QString::fromStdString(path.string()));
            return platform::IDOK;
        };
    }
    static std::string Read(const std::filesystem::path& path)
    {
        // A missing file gives an empty string, which the caller reports as nothing printed.
        // Binary mode keeps the PDF's bytes unchanged.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    platform::CommandRouter& Router() { return app->Frame()->Router(); }

    std::filesystem::path pdf;
};

} // namespace

TEST_F(PrintingTest, FileMenuOffersPrintPreviewAndSetup)
{
    // Brings the actions up to date first, since the enabled state is what the loop checks.
    Router().UpdateUi();
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP})
        EXPECT_TRUE(Router().Action(id)->isEnabled()) << id;
    EXPECT_EQ(Router().Action(ID_FILE_PRINT)->text().toStdString(), "&Print...\tCtrl+P");
    EXPECT_EQ(Router().Action(ID_FILE_PRINT)->shortcut().toString().toStdString(), "Ctrl+P");
    EXPECT_EQ(Router().Action(ID_FILE_PRINT_PREVIEW)->text().toStdString(), "Print Pre&view");
    EXPECT_EQ(Router().Action(ID_FILE_PRINT_SETUP)->text().toStdString(), "P&rint Setup...");
}

TEST_F(PrintingTest, PrintWritesOnePageHoldingTheViewsImage)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("print", PrintTo(pdf));
    EXPECT_TRUE(Router().Execute(ID_FILE_PRINT));
    // The command has returned by now, so the file is complete. The page count and the image's
    // size stand in a PDF as plain text, which lets a byte search find them.
    const std::string bytes = Read(pdf);
    ASSERT_FALSE(bytes.empty()) << "nothing printed";
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("/Count 1"), std::string::npos) << "one page";
    const QImage image = view->CurrentImage();
    const std::string size =
        "/Width " + std::to_string(image.width()) + "\n/Height " + std::to_string(image.height());
    EXPECT_NE(bytes.find(size), std::string::npos) << "the view's image at its own size: " << size;
}

TEST_F(PrintingTest, CancelledPrintWritesNothing)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("print", [](QDialog&) { return platform::IDCANCEL; });
    Router().Execute(ID_FILE_PRINT);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PrintingTest, APrinterThatCannotStartIsReported)
{
    platform::ScriptedPrompts prompts;
    // The folder does not exist, so the output file cannot be opened. The script expects the
    // dialog first and the message box after it.
    prompts.ExpectDialog("print", PrintTo(folder / "no such folder" / "view.pdf"))
        .Expect("Print", platform::IDOK, "The printer could not be started. Nothing was printed.");
    Router().Execute(ID_FILE_PRINT);
    EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
}

TEST_F(PrintingTest, TheImageIsWhatTheViewShows)
{
    // The grab and CurrentImage are compared pixel by pixel, so both must come from the same
    // finished frame.
    view->Redraw();
    const QImage printed = view->CurrentImage();
    ASSERT_EQ(printed.size(), QSize(view->FrameBuffer().width, view->FrameBuffer().height));
    // Takes the view's top-left part at the image's size. The conversion is needed because images
    // of different formats do not compare as equal.
    const QImage shown =
        view->grab(QRect(QPoint(0, 0), printed.size())).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), printed.size());
    EXPECT_EQ(shown, printed);
    // A frame that is not one colour: the picture, not a blank page.
    EXPECT_NE(printed.pixelColor(printed.width() / 2, printed.height() - 1), printed.pixelColor(0, 0));

    // On the page it is scaled up, shape kept, across the page's width.
    QImage page(1000, 1400, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        platform::DrawImageOnPage(painter, printed, page.rect());
    }
    // The width decides the scale on this tall page. An image of 640 x 480 would become 1000 x 750
    // and leave white above and below, which the next checks look for five pixels outside the
    // picture.
    const QRect placed = platform::FitOnPage(printed.size(), page.rect());
    EXPECT_EQ(placed.width(), 1000);
    EXPECT_EQ(page.pixelColor(500, placed.top() - 5), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(500, placed.bottom() + 5), QColor(Qt::white));
    // The page's picture, brought back to a small size, is the view's image at that size.
    const QSize small(64, 48);
    // Both pictures are reduced to 64 x 48 with smoothing, which evens out the small differences
    // that scaling up leaves behind.
    const QImage fromPage = page.copy(placed).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage fromView = printed.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage upsideDown = fromView.mirrored(false, true);
    auto meanDifference = [&](const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                       std::abs(p.blue() - q.blue());
            }
        // The average is per colour channel, over 3 * 64 * 48 = 9216 values, so it lies between 0
        // and 255 and the limit of 8 is about 3 percent.
        return sum / (3.0 * small.width() * small.height());
    };
    EXPECT_LT(meanDifference(fromPage, fromView), 8.0);
    // The measure tells pictures apart: the same image upside down is far off.
    EXPECT_GT(meanDifference(fromPage, upsideDown), 2 * meanDifference(fromPage, fromView) + 4.0);
}

TEST_F(PrintingTest, PreviewShowsOnePage)
{
    platform::ScriptedPrompts prompts;
    // Starts at a value no page count can have, so a handler that did not run fails the test.
    int pages = -1;
    prompts.ExpectDialog("printPreview", [&pages](QDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        EXPECT_NE(preview, nullptr);
        if (preview) {
            // Makes the widget ask for its pages now. The count is read from the pages that
            // request produced.
            preview->updatePreview();
            pages = preview->pageCount();
        }
        return platform::IDCANCEL;
    });
    Router().Execute(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(pages, 1);
}

TEST_F(PrintingTest, PrintSetupWorksOnTheSessionPrinter)
{
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog("pageSetup", [](QDialog& dialog) {
        auto* setup = dynamic_cast<QPageSetupDialog*>(&dialog);
        EXPECT_NE(setup, nullptr);
        if (setup) {
            // Setup has to change the same printer that Print uses, or its choices would not reach
            // the page.
            EXPECT_EQ(setup->printer(), &platform::SessionPrinter());
        }
        return platform::IDCANCEL;
    });
    EXPECT_TRUE(Router().Execute(ID_FILE_PRINT_SETUP));
}
