// The Textures window on a real X display: shown beside the frame with the
// track's textures and its folder pane open, a screenshot of it has the
// window's size, fits a small screen and shows thumbnails in both panes.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "art/TexturePanes.h"
#include "art/ui/TexturesDlg.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace fs = std::filesystem;

} // namespace

TEST(TexturesWindowOnScreen, ScreenshotWithTheFolderPane)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    xvfbtest::ShownProgram program("ormel-xvfb-textures");
    ASSERT_TRUE(program.Start());
    COrmelFrame* frame = program.app->Frame();
    CTrackPOD& track = program.app->Document()->track;
    for (int n = 0; n < 12; ++n) {
        auto entry = std::make_unique<TextureEntry>();
        std::vector<uint8_t> pixels(64 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(n * 20 + int((i / 64 + i % 64) / 8));
        entry->Set("ART\\SHOT" + std::to_string(n) + ".RAW", 64, 64, pixels.data());
        ASSERT_TRUE(track.terrainTextures.Set(n, std::move(entry)));
    }
    frame->View()->OnUpdate();

    COrmelTexturesDlg* window = frame->TexturesWindow();
    ASSERT_NE(window, nullptr);
    frame->ToggleTexturesWindow();
    window->ShowFolderPane(true);
    // The pictures below stand in for the loader's page: it must not replace them.
    window->StopLoaderThread();
    std::vector<FolderSlotPicture> slots;
    for (int s = 0; s < 6; ++s) {
        FolderSlotPicture slot;
        slot.name = "FOLDER" + std::to_string(s);
        slot.edge = 64;
        slot.pixels.assign(64 * 64, uint8_t(30 + s * 30));
        slots.push_back(std::move(slot));
    }
    window->SetFolderSlots(std::move(slots));
    window->SelectTexture(1);
    xvfbtest::ProcessUntilShown(
        [&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    ASSERT_TRUE(window->isVisible());

    const QPixmap shot = window->grab();
    const QImage image = shot.toImage();
    xvfbtest::SaveShot(image, "textures-window.png");

    // The picture is the window, and the window fits a 1366 x 768 screen.
    EXPECT_EQ(image.size(), window->size());
    EXPECT_GE(image.width(), window->DesignSize().width());
    EXPECT_GE(image.height(), window->DesignSize().height());
    EXPECT_LE(image.width(), 1366);
    EXPECT_LE(image.height(), 768);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry().topLeft())) << "window outside the screen";

    // Both panes show their thumbnails over their grey.
    const QRect track0 = window->TrackPane()->geometry();
    const QRect folder = window->FolderPane()->geometry();
    EXPECT_GT(folder.left(), track0.right());
    EXPECT_GE(xvfbtest::CountColours(image, 2, track0.adjusted(2, 2, -2, -2)), 6);
    EXPECT_GE(xvfbtest::CountColours(image, 2, folder.adjusted(2, 2, -2, -2)), 4);
    // The current texture's red frame.
    const PanePoint p = TrackThumbnailOrigin(1, 0, TrackPanePitch(window->Edge()), window->TrackColumns());
    EXPECT_EQ(image.pixel(track0.left() + p.x - 2, track0.top() + p.y + 10), qRgb(255, 0, 0));
    window->ShowFolderPane(false);
    window->hide();
}
