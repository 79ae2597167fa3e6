#pragma once

// The names of the folders the tests make for themselves: each begins with a
// prefix and the running test's name, so that a folder left behind tells
// which test made it.

#include <gtest/gtest.h>
#include <string>

// The start of the name of a test's own folder: prefix and the running test's name.
inline std::string TestFolderStem(const std::string& prefix)
{
    return prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-";
}
