/*
 * Checks that a blob is compared by its pointer, that making one from a span copies the data, and
 * that null and empty blobs both report size 0.
 */
#include "platform/Blob.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <vector>

using platform::Blob;
using platform::MakeBlob;

TEST(Blob, IdentityIsThePointer)
{
    const Blob a = MakeBlob(std::vector<uint8_t>{1, 2, 3});
    const Blob b = MakeBlob(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(platform::SameBlob(a, b));
    const Blob copy = a;
    EXPECT_TRUE(platform::SameBlob(a, copy));
    EXPECT_FALSE(platform::SameBlob(a, Blob{}));
    EXPECT_TRUE(platform::SameBlob(Blob{}, Blob{}));
}

TEST(Blob, MadeFromSpanCopiesTheBytes)
{
    std::vector<uint8_t> source = {4, 5, 6};
    const Blob blob = MakeBlob(std::span<const uint8_t>(source));
    // The change to the source must not show in the blob, which owns its copy.
    source[0] = 99;
    EXPECT_EQ(*blob, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(platform::BlobSize(blob), 3u);
    EXPECT_EQ(platform::BlobBytes(blob).data(), blob->data());
}

TEST(Blob, AbsentAndEmptyHaveSizeZero)
{
    EXPECT_EQ(platform::BlobSize(Blob{}), 0u);
    EXPECT_TRUE(platform::BlobBytes(Blob{}).empty());
    const Blob empty = MakeBlob(std::vector<uint8_t>{});
    // An empty blob is still a non-null pointer, unlike Blob{}, so the two stay distinguishable
    // although both have size 0.
    ASSERT_TRUE(empty);
    EXPECT_EQ(platform::BlobSize(empty), 0u);
    EXPECT_TRUE(platform::BlobBytes(empty).empty());
}
