// The Textures window's folder pane: its loader, paging, Refresh, Add Page,
// double-click, and Delete and Rename of legacy art files.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "art/ArtFiles.h"
#include "art/LegacyArt.h"
#include "art/TextureImport.h"
#include "art/ui/TextureNameDlg.h"
#include "art/ui/TexturesDlg.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "render/TextureDB.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

#include <QLineEdit>
#include <QPointer>
#include <algorithm>

namespace {

// The quote marks come from the callers' before and after strings; nothing is added or escaped
// here.
std::string InQuotes(const char* before, const std::string& name, const char* after)
{
    std::string text(before);
    text += name;
    text += after;
    return text;
}

} // namespace

// Collects what the loader needs to list a folder, as a copy handed over by StartLoaderThread and
// Refresh, so a later change of filter, track or setting reaches the loader only with the next
// hand-over.
ArtLoaderSetup COrmelTexturesDlg::LoaderSetup() const
{
    ArtLoaderSetup setup;
    setup.filter = Settings().textureFilter;
    if (track) {
        setup.folder = GetTrackArtFolder(*track, Settings().artFolder);
        // Names go in upper-cased, in line with the upper-cased lookups elsewhere in the pane.
        // Without a track the set stays empty.
        for (int i = 0; i < CTrackPOD::kTerrainTextureSlots; ++i)
            if (const TextureEntry* entry = track->terrainTextures.Get(i))
                setup.terrainNames.insert(platform::AsciiUpper(entry->GetName()));
    } else {
        setup.folder = Settings().artFolder;
    }
    return setup;
}

// Starts listing at folderFirstName, so a loader that was stopped and started again resumes on the
// page last shown. The position is written before Start so that the thread finds it from its first
// pass. A running loader is left as it is.
void COrmelTexturesDlg::StartLoaderThread()
{
    if (loader.Running())
        return;
    {
        std::lock_guard lock(loader.Mutex());
        loader.pageSize = std::clamp(folderGrid.pageSize, 0, kLoaderPageSlots);
        loader.firstIndex = folderFirstName;
    }
    // The loader only posts: the message reaches this window on its own thread.
    loader.Start(LoaderSetup(), [this](int names, int pageFilled) {
        platform::PostMsg(this, WM_TEXTURES_LOADED, names, pageFilled);
    });
}

void COrmelTexturesDlg::StopLoaderThread()
{
    loader.Stop();
}

// Copies the loader's finished page into the window's own folderSlots, so painting and clicking
// need no lock. The copy is made under the mutex and handed to SetFolderSlots after its release.
void COrmelTexturesDlg::TakeFolderPage()
{
    std::vector<FolderSlotPicture> page;
    {
        std::lock_guard lock(loader.Mutex());
        const int filled = std::min(loader.filled, int(loader.Slots().size()));
        for (int k = 0; k < filled; ++k) {
            TexturePageSlot& slot = loader.Slots()[std::size_t(k)];
            // The edge is held to 1 to 256 and a short buffer is padded with index 0, so Remap and
            // the copy below never run past the pixels: an edge of 64 needs 4096 bytes, an edge of
            // 300 is cut to 256 and needs 65536.
            const int side = std::clamp(slot.edge, 1, 256);
            const std::size_t area = std::size_t(side) * std::size_t(side);
            if (slot.pixels.size() < area)
                slot.pixels.resize(area, 0);
            // Remap changes the loader's buffer in place, so the flag keeps a page taken twice
            // from being translated twice. Without a track the pixels keep their own palette and
            // the flag stays clear, so a later call with a track still translates them.
            if (!slot.remapped && track) {
                track->palette.Remap(std::span<uint8_t>(slot.pixels.data(), area), side, side, slot.palette);
                slot.remapped = true;
            }
            page.push_back({slot.name, side,
                            std::vector<uint8_t>(slot.pixels.begin(), slot.pixels.begin() + long(area))});
        }
    }
    SetFolderSlots(std::move(page));
}

// Answers the loader's message on the window's thread. The page spinner's range follows the number
// of names each time; then a filled page is copied out, and an unfilled one is asked for.
void COrmelTexturesDlg::OnTexturesLoaded(int names, int pageFilled)
{
    int pageSize = 1;
    {
        std::lock_guard lock(loader.Mutex());
        // StartLoaderThread can store a page size of 0, so at least 1 is used.
        pageSize = std::max(1, loader.pageSize);
    }
    pageSpin->SetRange(0, FolderPageSpinMax(names, pageSize));
    // Tested before the plain true or false below, so a message about names alone neither takes
    // nor requests a page.
    if (pageFilled == kPostNamesOnly)
        return;
    if (pageFilled) {
        // The remembered slot belonged to the page being replaced.
        contextSlot = -1;
        TakeFolderPage();
    } else {
        loader.RequestPage();
    }
}

void COrmelTexturesDlg::OnPageSpin(int position)
{
    {
        std::lock_guard lock(loader.Mutex());
        // Turns a page number into the index of its first name: position 3 with 20 slots a page
        // gives 60. The member keeps the value for the next StartLoaderThread, the loader's copy
        // serves the request below.
        folderFirstName = position * std::max(1, loader.pageSize);
        loader.firstIndex = folderFirstName;
    }
    loader.RequestPage();
}

void COrmelTexturesDlg::ShowHdSkipReport(const std::string& folder, const ConversionReport& report)
{
    // No box appears when HdSkipReportText returns nothing. hdSkipMemory is a member, so what it
    // holds lasts from one report to the next.
    if (auto text = HdSkipReportText(hdSkipMemory, folder, report))
        platform::ShowMessage(this, *text, "HD textures skipped",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Rebuilds the legacy art unless only HD art is kept, then lists the folder again from its first
// page. The conversion comes before the rescan so that the new listing finds its results. Does
// nothing while the loader is stopped.
void COrmelTexturesDlg::Refresh()
{
    if (!loader.Running())
        return;
    contextSlot = -1;
    const std::string folder = track ? GetTrackArtFolder(*track, Settings().artFolder) : Settings().artFolder;
    ConversionReport report;
    if (!Settings().keepHdArtOnly) {
        platform::WaitCursor wait;
        // Held so that the loader never reads a pair while it is rebuilt.
        std::lock_guard lock(loader.Mutex());
        ConvertFolderToLegacyArt(
            folder, true,
            [](const std::string& hdPath, const CTrackPOD* owner) {
                // Tells the conversion whether an HD file belongs to a terrain texture of the open
                // track; without a track the answer is no.
                return owner && IsTrackTerrainTexture(hdPath, *owner);
            },
            track, report);
    }
    ShowHdSkipReport(folder, report);
    // Stored before LoaderSetup reads it below, otherwise the rescan would still use the old
    // filter. Only the first 10 characters count.
    Settings().textureFilter = filterEdit->text().left(10).toStdString();
    pageSpin->SetPos(0);
    {
        std::lock_guard lock(loader.Mutex());
        loader.firstIndex = 0;
        // With filled at 0, TakeFolderPage finds nothing of the old page to copy until the loader
        // has filled a new one.
        loader.filled = 0;
    }
    folderFirstName = 0;
    SetFolderSlots({});
    loader.RequestRescan(LoaderSetup());
}

// Adds one folder picture to the track; callers check HasList first, as track is used unchecked.
// True means added. False with failed clear means the slot is out of range or the track has the
// texture already; false with failed set means loading went wrong and the user has been told.
bool COrmelTexturesDlg::AddFolderSlot(int slot, int& firstAdded, bool& failed)
{
    failed = false;
    if (slot < 0 || slot >= int(folderSlots.size()))
        return false;
    const std::string name = folderSlots[std::size_t(slot)].name;
    const std::string folder = GetTrackArtFolder(*track, Settings().artFolder);
    std::string path = ResolveNameCase(JoinArtPath(folder, name + ".RAW"));
    std::string display = name + ".RAW";
    ResolveHdTexturePath(path, display);
    if (track->FindTerrainTexture("ART\\" + platform::AsciiUpper(name) + ".RAW") >= 0)
        return false;
    // AddTexture leaves a full track and a file that is no texture unexplained, so this box is the
    // user's word on them.
    if (!AddTexture(path, display)) {
        failed = true;
        platform::ShowMessage(this, InQuotes("Error loading \"", path, "\"!"), "", platform::MB_OK);
        return false;
    }
    // AddTexture has made the new texture current, so the selection gives its index. Only the
    // first success of a command is kept; callers start with -1.
    if (firstAdded < 0)
        firstAdded = selection.Current();
    return true;
}

void COrmelTexturesDlg::OnFolderDoubleClick(QPoint point)
{
    if (ViewOnlyMode() || !HasList())
        return;
    const int slot = FolderSlotAt(point.x(), point.y(), edge, folderGrid, folderFilled);
    if (slot < 0 || slot >= int(folderSlots.size()))
        return;
    const std::string name = folderSlots[std::size_t(slot)].name;
    // Checked here as well because AddFolderSlot passes over a texture the track already has
    // without a word.
    if (track->FindTerrainTexture("ART\\" + platform::AsciiUpper(name) + ".RAW") >= 0) {
        platform::ShowMessage(this, InQuotes("Texture \"", name + ".RAW", "\" already loaded."), "",
                              platform::MB_OK);
        return;
    }
    int firstAdded = -1;
    bool failed = false;
    if (!AddFolderSlot(slot, firstAdded, failed))
        return;
    NotifyTextureAdded(selection.Current());
    SyncScrollBar();
    ScrollTo(ScrollAction::Bottom);
    RefreshSelectionInfo();
}

// Adds the shown page slot by slot and notifies the frame once, with the first new index. If the
// track already has A on a page of A, B and C, A is skipped, B sets firstAdded to, say, 12, and C
// leaves it at 12.
void COrmelTexturesDlg::AddPage()
{
    if (ViewOnlyMode() || !HasList())
        return;
    if (folderFilled <= 0) {
        platform::ShowMessage(this, "Empty Page!", "", platform::MB_OK);
        return;
    }
    int firstAdded = -1;
    const int filled = std::min(folderFilled, int(folderSlots.size()));
    for (int slot = 0; slot < filled; ++slot) {
        bool failed = false;
        AddFolderSlot(slot, firstAdded, failed);
        // One failure ends the run, so a full track gives one message rather than one for each
        // remaining slot. Textures added before it stay and are still notified below.
        if (failed)
            break;
    }
    if (firstAdded >= 0)
        NotifyTextureAdded(firstAdded);
    SyncScrollBar();
    ScrollTo(ScrollAction::Bottom);
    RefreshSelectionInfo();
}

// Remembers the slot under the pointer for DeleteFolderTexture and RenameFolderTexture. It is
// cleared first, so a press in view-only mode leaves no earlier target behind.
bool COrmelTexturesDlg::OnFolderContextPress(QPoint point)
{
    contextSlot = -1;
    if (ViewOnlyMode())
        return false;
    contextSlot = FolderSlotAt(point.x(), point.y(), edge, folderGrid, folderFilled);
    return contextSlot >= 0;
}

// Blanks a picture after its file is deleted or renamed. The slot itself stays, so the other
// pictures keep their positions and indices.
void COrmelTexturesDlg::EmptyFolderSlot(int slot)
{
    if (slot >= 0 && slot < int(folderSlots.size()))
        std::fill(folderSlots[std::size_t(slot)].pixels.begin(), folderSlots[std::size_t(slot)].pixels.end(),
                  0);
    {
        std::lock_guard lock(loader.Mutex());
        if (slot >= 0 && slot < int(loader.Slots().size())) {
            TexturePageSlot& shared = loader.Slots()[std::size_t(slot)];
            std::fill(shared.pixels.begin(), shared.pixels.end(), 0);
            // The loader's copy is blanked too, or the next TakeFolderPage would bring the picture
            // back. Marked as remapped, its zeros stay index 0 instead of being translated to
            // another colour.
            shared.remapped = true;
        }
    }
    folderPane->update();
}

void COrmelTexturesDlg::DeleteFolderTexture()
{
    if (ViewOnlyMode() || contextSlot < 0 || contextSlot >= int(folderSlots.size()))
        return;
    // Slot and name are fixed before any box opens, because OnTexturesLoaded may reset contextSlot
    // meanwhile; the file deleted is the one the question named.
    const int slot = contextSlot;
    const std::string name = folderSlots[std::size_t(slot)].name;
    const std::string upper = platform::AsciiUpper(name);
    // A normal map is protected through its base texture: ROCK_N gives ROCK, and if the track uses
    // ART\ROCK.RAW the deletion is refused. Names of 29 characters or more skip this test and go
    // on to the ordinary one below.
    if (track && upper.size() >= 2 && upper.size() < 29 && upper.compare(upper.size() - 2, 2, "_N") == 0) {
        const std::string base = name.substr(0, name.size() - 2);
        if (track->FindTerrainTexture("ART\\" + platform::AsciiUpper(base) + ".RAW") >= 0) {
            platform::ShowMessage(
                this,
                "\"" + name + ".RAW\" is the NORMAL MAP for \"" + base +
                    ".RAW\", which is in use.\n\nIt is not listed as a texture of its own and is carried "
                    "into the "
                    "pod automatically. Remove the base texture if you want the map gone too.",
                "Normal map", platform::MB_OK | platform::MB_ICONINFORMATION);
            return;
        }
    }
    if (track && track->FindTerrainTexture("ART\\" + upper + ".RAW") >= 0) {
        platform::ShowMessage(this, InQuotes("Texture \"", name, "\" is being used!"), "", platform::MB_OK);
        return;
    }
    if (platform::ShowMessage(this, InQuotes("Sure you want to permanently delete \"", name, "\"?"),
                              "Delete Texture",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The folder the pane lists, not the Art folder setting.
    const std::string folder = track ? GetTrackArtFolder(*track, Settings().artFolder) : Settings().artFolder;
    std::string err;
    bool deleted = false;
    {
        // Not while the loader reads the pair; released before any message.
        std::lock_guard lock(loader.Mutex());
        deleted = DeleteLegacyPair(folder, name, err);
    }
    if (!deleted) {
        platform::ShowMessage(this, err, "Delete Texture", platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    EmptyFolderSlot(slot);
}

// Asks until a usable name is given, the user cancels, or the rename itself fails. A texture the
// track uses is refused, since the track finds it by its file name.
void COrmelTexturesDlg::RenameFolderTexture()
{
    if (ViewOnlyMode() || contextSlot < 0 || contextSlot >= int(folderSlots.size()))
        return;
    const int slot = contextSlot;
    const std::string name = folderSlots[std::size_t(slot)].name;
    if (track && track->FindTerrainTexture("ART\\" + platform::AsciiUpper(name) + ".RAW") >= 0) {
        platform::ShowMessage(this, InQuotes("Texture \"", name, "\" is being used!"), "", platform::MB_OK);
        return;
    }
    const std::string folder = track ? GetTrackArtFolder(*track, Settings().artFolder) : Settings().artFolder;
    for (;;) {
        CTexturenameDlg dialog(this);
        // Each round opens with the current name again, not with the text just rejected.
        dialog.name = name;
        if (platform::RunModal(dialog) != platform::IDOK)
            return;
        const std::string next = CutTypedTextureName(dialog.name);
        // Nothing left after cutting counts as no answer, and the dialog simply returns.
        if (next.empty())
            continue;
        if (!LegacyPairNameFree(folder, next)) {
            platform::ShowMessage(this, "Name is not unique.\nPlease try a different name.", "",
                                  platform::MB_OK);
            continue;
        }
        std::string err;
        bool renamed = false;
        {
            // Held for the rename alone, so the loader does not read the pair halfway through and
            // no message box opens under the lock.
            std::lock_guard lock(loader.Mutex());
            renamed = RenameLegacyPair(folder, name, next, err);
        }
        if (!renamed) {
            platform::ShowMessage(this, err, "Rename", platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        // The old slot goes blank and no rescan is requested here, so the picture does not
        // reappear under its new name until the folder is listed again.
        EmptyFolderSlot(slot);
        return;
    }
}
