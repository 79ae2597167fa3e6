// Printing a picture: where it lands on the page, what is drawn there, and a
// page written to a PDF file.

#include "platform/ui/Printing.h"

#include "support/ScopedTempFolder.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace platform;

TEST(Printing, ImageFillsThePageAsFarAsItsShapeAllowsAndIsCentred)
{
    struct Case
    {
        QSize image;
        QRect page;
        QRect placed;
    };
    const Case cases[] = {
        {{640, 480}, {0, 0, 1000, 1400}, {0, 325, 1000, 750}},     // landscape on a portrait page
        {{640, 480}, {50, 40, 2000, 1000}, {383, 40, 1333, 1000}}, // wider page: height decides
        {{480, 640}, {10, 20, 1000, 1000}, {135, 20, 750, 1000}},  // portrait image, page origin kept
        {{64, 48}, {0, 0, 640, 480}, {0, 0, 640, 480}},            // small images grow
        {{0, 480}, {0, 0, 1000, 1000}, {}},                        // nothing to print
        {{640, 480}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitOnPage(c.image, c.page), c.placed) << c.image.width() << "x" << c.image.height()
                                                        << " on " << c.page.width() << "x" << c.page.height();
}

TEST(Printing, DrawsTheImageWhereItFitsAndLeavesTheRestOfThePage)
{
    // Left half red, right half blue.
    QImage picture(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelColor(x, y, x < 2 ? Qt::red : Qt::blue);
    QImage page(200, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        DrawImageOnPage(painter, picture, page.rect());
    }
    // The picture is 200 x 100 at y 100.
    EXPECT_EQ(page.pixelColor(100, 50), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(100, 250), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(20, 150), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(180, 150), QColor(Qt::blue));
    EXPECT_EQ(page.pixelColor(20, 105), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(180, 195), QColor(Qt::blue));
}

TEST(Printing, APageGoesIntoAPdfFile)
{
    const ScopedTempFolder folder("ormel-printing-");
    const std::filesystem::path path = folder.path / "page.pdf";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path.string()));
    ASSERT_TRUE(PrintImage(printer, picture));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos);
    EXPECT_NE(bytes.find("/Width 64"), std::string::npos);
    EXPECT_NE(bytes.find("/Height 48"), std::string::npos);
    std::filesystem::remove(path);

    // A file that cannot be made: the page is refused, not reported as printed.
    printer.setOutputFileName("/nonexistent-folder/ormel/page.pdf");
    EXPECT_FALSE(PrintImage(printer, picture));
}
