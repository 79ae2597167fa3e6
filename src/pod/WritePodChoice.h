#pragma once

// What Write POD asks before the pod's name: the choice to leave the legacy
// .RAW fallback out of the pod, with the texts and the panel arithmetic of
// its save dialog.

#include <cstdint>
#include <string>

class CTrackPOD;

struct WritePodChoice
{
    bool omit = false;      // leave the legacy .RAW fallback out of this pod
    long fallbackBytes = 0; // in all
    long terrainBytes = 0;
    long modelBytes = 0;
    bool disabled = false; // the choice does not apply to this track
    std::string note;      // why it does not
};

// (bytes + 512) / 1024.
long FallbackKB(long bytes);
// The shell dialog's check box label.
std::string FormatOmitCheckLabel(const WritePodChoice& choice);
// The classic panel's texts: the saving beside the box (shown when ticked)
// and the note below it.
std::string FormatOmitSavingText(const WritePodChoice& choice, bool ticked);
std::string FormatOmitNoteText(const WritePodChoice& choice);
// Dialog 246's first text.
std::string FormatFallbackExplanation(const WritePodChoice& choice);
extern const char* const kFallbackExplanationText;

struct PodSavePanelLayout
{
    int checkLeft = 0, checkTop = 0, checkRight = 0, checkBottom = 0;
    int savingLeft = 0, savingTop = 0, savingRight = 0, savingBottom = 0;
    int noteLeft = 0, noteTop = 0, noteRight = 0, noteBottom = 0;
    int width = 0, height = 0;
};
PodSavePanelLayout LayoutPodSavePanel(int width, int margin, int checkTop, int checkHeight, int savingTop,
                                      int savingWidth, int savingHeight, int noteTop, int noteHeight);
