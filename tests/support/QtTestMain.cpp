// The main of every widget test program: one QApplication for the whole run
// (on the platform CTest chooses), numbers read and written in the C locale,
// and no prompt shown that a test did not script.

#include "platform/ui/Messages.h"

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the tests without the test environment (no display platform): listing needs no application.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::RegisterMessageTypes();
    return RUN_ALL_TESTS();
}
