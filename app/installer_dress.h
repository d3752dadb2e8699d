// The installer's dress: the skin that start-up creates around the dialog,
// the widgets laid out from the background's size, the component check box
// the installation reads, and the dress of the completion screen. The
// dialog, its tests and the skin benchmark all dress a window through here.
#pragma once
#include <windows.h>

#include "install/payload.h"
#include "skin/image_button.h"
#include "skin/link_label.h"
#include "skin/skin_window.h"
#include "skin/state_button.h"

// Where the dialog draws its texts and places the list and the link.
struct LayoutMetrics {
  int marginX;
  int promptX;
  int promptY;
  int doneTextX;
  int linkX;
  int linkY;
};
extern LayoutMetrics layout;

// Size of the attached background, read once when the dress is built; it
// gives the window its size and places everything.
extern int backgroundWidth;
extern int backgroundHeight;

// The widget slots; null until the dress is built.
extern ImageButton* exitButton;
extern ImageButton* beginButton;
extern ImageButton* finishButton;
extern LinkLabel* siteLink;
extern ImageButton* logo;
extern StateButton* componentSlots[kComponentSlotCount];

// The skin of the one dialog: start-up makes it before the dialog runs and
// tears it down afterwards.
extern SkinSurface installerSurface;
extern SkinWindow* skinWindow;

extern const char kSiteCaption[];
extern const char kSiteAddress[];
// The texts the dialog draws: the prompt above the folder list, and the
// completion screen's lines.
extern const char kFolderPrompt[];
extern const char* const kCompletionLines[3];
// Told to the user when the installer cannot dress its window.
extern const char kDressFailureText[];

// Makes the SkinWindow on installerSurface; false when it cannot be made.
bool CreateInstallerSkin(HINSTANCE instance);
// Deletes the SkinWindow (and with it every widget) and the fonts the
// completion dress made.
void DestroyInstallerSkin();

// Frees the fonts of the completion dress; for a skin torn down on its own
// (DestroyInstallerSkin does it for the installer's).
void ReleaseCompletionFonts();

// Dresses a skin that has been attached to its window: hint colour, layout,
// status strip and the six widgets, in their registration order. False when
// the background or any widget's bitmap is missing, or a widget could not
// be made: the window must then not be shown half-dressed.
bool BuildInstallerDress(SkinSurface* surface);

// Sum of the states of the component check boxes; 0 when none is selected.
int ComponentSum();
// The components as the installation takes them: each check box's key and
// state.
void ReadComponents(PayloadComponent components[kComponentSlotCount]);

// The completion screen: only the finish button and the link are live, the
// logo shows, every other widget is hidden; texts are drawn larger from the
// next paint cycle on. Draws nothing itself.
void DressForCompletion();
