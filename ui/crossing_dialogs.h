// The dialogs of the cells that make sound: level crossings ("LCSEDIT"),
// sound generators ("HORNEDIT") and external-event generators
// ("HORNEDITEXT"); and the sound preview that they and the train sounds
// dialog share.
#pragma once
#include <windows.h>

#include "audio/audio_play.h"  // ClipSlot

extern BOOL SoundPreviewActive;  // a preview plays
void ResetCrossingDialogState();

// ---- The sound preview -----------------------------------------------------------
// One file played in a loop as clip TEST_CLIP_ID. The clip is in the clip
// table only while it plays: whenever it will not play it is removed, so
// that the next preview never finds an older file under its id.
struct SoundPreview {
  ClipSlot record{};  // the preview's clip record (id, volume, play state)
  BOOL playing = FALSE;
};
// "&Test": loads the file (a name in the "Audio" folder) at that volume;
// "Error while opening File %s" when it cannot be read. With the sound off
// asks "Do you want to activate the Audio Effects ?" and switches it on
// ("hardware not available or locked" when that fails; [PARAMETERS] "AUDIO"
// of the working file written when it works). TRUE when the preview plays.
BOOL StartSoundPreview(SoundPreview& preview, const char* name, int volume);
// "&Stop", and every close of a sound dialog: no preview clip, SoundPreviewActive cleared.
void StopSoundPreview(SoundPreview& preview);
void SetSoundPreviewVolume(SoundPreview& preview, int volume);
// The button reads "&Stop" while the preview plays, "&Test" otherwise (texts of ResourceInstance).
void ShowPreviewButton(HWND dialog, int id, BOOL playing);
// Whether a file of that name stands in the "Audio" folder.
BOOL SoundFileInAudioFolder(const char* name);
// The warning of a sound file missing from the "Audio" folder: "File not
// found !" and the name ("%s : %s"; the name first when nameFirst), caption
// "Warning", exclamation icon.
void WarnMissingSoundFile(HWND owner, const char* name, BOOL nameFirst);

// ---- The dialogs ------------------------------------------------------------------
// Each runs on CellEditBuffer for the cell and writes the [AUDIO] keys of
// the working configuration file and the cell's clip at OK.
void LcsEdit(HWND window, int column, int row);
void HornEdit(HWND window, int column, int row);
void HornEditExt(HWND window, int column, int row);

INT_PTR CALLBACK LcsEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HornEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HornEditExtDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
