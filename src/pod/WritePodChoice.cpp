/*
 * Puts the choice about the legacy fallback into words for the save dialogs and works out where
 * the panel's parts go. The text functions read the same WritePodChoice, and those for the label
 * and the note test it in the same order: disabled first, then a fallback size above zero, then no
 * sources at all. The layout is plain arithmetic on the sizes passed in, and no function keeps
 * state between calls.
 */
#include "pod/WritePodChoice.h"

#include <algorithm>
#include <cstdio>

namespace {

// Formats may use only %ld, three at most, since the values are passed as long; those a format
// does not name are ignored. Text beyond 1023 characters is cut.
std::string Printf(const char* format, long a, long b = 0, long c = 0)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

} // namespace

const char* const kFallbackExplanationText =
    "Ticking \"Omit the legacy .RAW fallback\" on the next dialog leaves those files out and makes the pod "
    "that much "
    "smaller.\r\n\r\nThe current engine is unaffected. It reads your PNG and TGA art directly on every "
    "renderer it "
    "still ships, and the HD sources are packed either way, so nothing you made is lost.\r\n\r\nWhat it does "
    "change "
    "is the original 1998 MTM2. That install will not see this track at all: it stays hidden rather than "
    "appearing "
    "and loading with broken textures. That is deliberate, and it is the reason to leave the fallback in if "
    "you are "
    "sharing the track with people running the original game.\r\n\r\nThe choice is remembered with the "
    "track, not as "
    "a program setting, because it is a property of the track's art rather than of whoever is exporting it.";

// Rounds to the nearest KB: 511 bytes give 0, 512 give 1. Parts are rounded separately and need
// not add up to the total: 600 and 600 bytes show as 1 and 1, their sum of 1200 also as 1.
long FallbackKB(long bytes)
{
    return (bytes + 512) / 1024;
}

std::string FormatOmitCheckLabel(const WritePodChoice& choice)
{
    // The note is joined on directly instead of passing through Printf, so a percent sign in it
    // shows as typed.
    std::string label;
    if (choice.disabled)
        label = "Omit the legacy .RAW fallback  (" + choice.note + ")";
    else if (choice.fallbackBytes > 0)
        label = Printf("Omit the legacy .RAW fallback  (saves %ld KB)", FallbackKB(choice.fallbackBytes));
    else
        label = "Omit the legacy .RAW fallback  (no PNG or TGA sources)";
    // The note is shown whole; the file dialog wraps a long label.
    return label;
}

std::string FormatOmitSavingText(const WritePodChoice& choice, bool ticked)
{
    // An empty result means there is no saving to show, which includes an unticked box.
    if (choice.disabled || choice.fallbackBytes <= 0 || !ticked)
        return {};
    return Printf("Saves %ld KB", FallbackKB(choice.fallbackBytes));
}

std::string FormatOmitNoteText(const WritePodChoice& choice)
{
    if (choice.disabled)
        return choice.note;
    if (choice.fallbackBytes > 0)
        return Printf(
            "The .RAW/.ACT fallback is %ld KB of this pod (%ld KB model art, %ld KB terrain). Smaller pod, "
            "and the current engine is unaffected - it reads PNG on every renderer it still ships. Original "
            "(1998) MTM2 will not see this track at all: it stays hidden rather than loading with broken "
            "textures. The HD sources are packed either way.",
            FallbackKB(choice.fallbackBytes), FallbackKB(choice.modelBytes), FallbackKB(choice.terrainBytes));
    return "No texture in this track has a PNG or TGA source, so there is nothing the legacy fallback could "
           "be dropped "
           "in favour of.";
}

std::string FormatFallbackExplanation(const WritePodChoice& choice)
{
    return Printf("This track's .RAW/.ACT fallback is %ld KB of the pod you are about to write - %ld KB of "
                  "model art "
                  "and %ld KB of terrain.",
                  FallbackKB(choice.fallbackBytes), FallbackKB(choice.modelBytes),
                  FallbackKB(choice.terrainBytes))
        .substr(0, 399);
}

PodSavePanelLayout LayoutPodSavePanel(int width, int margin, int checkTop, int checkHeight, int savingTop,
                                      int savingWidth, int savingHeight, int noteTop, int noteHeight)
{
    PodSavePanelLayout out;
    margin = std::max(margin, 0);
    // At least 16 wide even when the margins use up the width, which keeps the upper bound of the
    // clamp below from falling under its lower bound of 0.
    const int inner = std::max(width - 2 * margin, 16);
    const int saving = std::clamp(savingWidth, 0, inner - 16);
    out.checkLeft = margin;
    out.checkTop = checkTop;
    // For width 400, margin 10 and saving width 100, inner is 380: the box spans 10 to 280 and the
    // saving text 290 to 390, one margin apart. On a very narrow panel the box still keeps 16.
    out.checkRight = std::max(inner - saving, margin + 16);
    out.checkBottom = checkTop + checkHeight;
    out.savingLeft = inner - saving + margin;
    out.savingTop = savingTop;
    out.savingRight = margin + inner;
    out.savingBottom = savingTop + savingHeight;
    out.noteLeft = margin;
    out.noteTop = noteTop;
    out.noteRight = margin + inner;
    out.noteBottom = noteTop + std::max(noteHeight, 1);
    out.width = width;
    // Measured from the note's bottom, so the note has to be the lowest part of the panel.
    out.height = out.noteBottom + margin;
    return out;
}
