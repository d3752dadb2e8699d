// The installer's dress. Everything is placed from the background's size,
// so a new background moves the widgets with it; only the check box, the
// link and the logo keep fixed places near the top left.
#include "app/installer_dress.h"

#include <new>

#include "app/commands.h"
#include "base/bounded_text.h"
#include "quenwold_site.h"
#include "res/resource_ids.h"
#include "skin/status_line.h"

namespace {

constexpr int kStartPromptX = 4;
constexpr int kStartPromptY = -26;
constexpr RECT kBoxRect = {290, 45, 310, 57};
constexpr uint32_t kBoxLabelOffset = 0x80148000;  // label 20 pixels right, level with the box
constexpr int32_t kBoxToggleMaximum = -3;
constexpr int32_t kBoxSelected = 2;

SkinSurface* dressedSurface;
// The text font from before the completion dress: the back buffer keeps it
// selected so that hints keep their size, so it can go only once the back
// buffer has gone. The larger font is ours as well.
HFONT retiredSkinFont;
HFONT completionFont;

bool ArtworkPresent(const SkinSurface* surface, uint32_t id, const CachedBitmap* image) {
  // The cache makes a blank bitmap for a missing resource instead of failing.
  return FindResourceA(surface->instance, MAKEINTRESOURCEA(id), RT_BITMAP) && image &&
         image->bitmap && image->width > 0 && image->height > 0;
}

ImageButton* MakeButton(SkinSurface* surface, int x, int y, uint32_t image, WPARAM command, const char* hint) {
  RECT origin;
  return new (std::nothrow) ImageButton(surface, RectFromSize(&origin, x, y, 0, 0), image, image,
                                        int32_t(command), hint, nullptr, nullptr);
}

bool ButtonDressed(const ImageButton* button, uint32_t id) {
  return button && ArtworkPresent(button->surface, id, button->normalImage) &&
         ArtworkPresent(button->surface, id, button->pressedImage);
}

}  // namespace

LayoutMetrics layout = {16, kStartPromptX, kStartPromptY, 274, 300, 20};
int backgroundWidth;
int backgroundHeight;

ImageButton* exitButton;
ImageButton* beginButton;
ImageButton* finishButton;
LinkLabel* siteLink;
ImageButton* logo;
StateButton* componentSlots[kComponentSlotCount];

SkinSurface installerSurface;
SkinWindow* skinWindow;

const char kSiteCaption[] = QUENWOLD_SITE_CAPTION;
const char kSiteAddress[] = QUENWOLD_SITE_URL;
static_assert(sizeof kSiteCaption <= kCaptionSize, "the configured caption fits the link's caption field");
const char kFolderPrompt[] = "Select folder where setup will install files:";
const char* const kCompletionLines[3] = {"   Installation completed. Please", "restart your image editor to",
                                         "activate the plug-ins installed."};
const char kDressFailureText[] =
    "The installer could not load its own pictures, so it cannot show its window.\n\n"
    "This copy of the installer is damaged or incomplete. Please obtain it again and restart it. "
    "Nothing has been installed.";

void ReleaseCompletionFonts() {
  if (completionFont) {
    if (skinFont == completionFont) skinFont = nullptr;  // the next skin makes its own
    DeleteObject(completionFont);
    completionFont = nullptr;
  }
  if (retiredSkinFont) DeleteObject(retiredSkinFont);
  retiredSkinFont = nullptr;
}

bool CreateInstallerSkin(HINSTANCE instance) {
  skinWindow = new (std::nothrow) SkinWindow(&installerSurface, instance);
  return skinWindow != nullptr;
}

void DestroyInstallerSkin() {
  delete skinWindow;  // the widgets and the back buffer with it
  skinWindow = nullptr;
  exitButton = beginButton = finishButton = logo = nullptr;
  siteLink = nullptr;
  for (StateButton*& slot : componentSlots) slot = nullptr;
  dressedSurface = nullptr;
  ReleaseCompletionFonts();
}

bool BuildInstallerDress(SkinSurface* surface) {
  dressedSurface = surface;
  statusTextColor = 0xFFFFFF;
  const CachedBitmap* background = surface->background;
  if (!ArtworkPresent(surface, IDB_BACKGROUND, background)) return false;
  backgroundWidth = background->width;
  backgroundHeight = background->height;
  const int bgW = backgroundWidth, bgH = backgroundHeight;

  // From the starting values, so that a second dialog in one process lays
  // out the same.
  layout.promptX = kStartPromptX + layout.marginX;
  layout.promptY = kStartPromptY + bgH - 60;
  const int listWidth = bgW - 2 * layout.marginX + 1;
  surface->statusRect.left = layout.promptX;
  surface->statusRect.top = bgH - 19;
  surface->statusRect.right = layout.marginX + listWidth - 130;
  surface->statusRect.bottom = surface->statusRect.top + 20;

  exitButton = beginButton = finishButton = logo = nullptr;
  siteLink = nullptr;
  for (StateButton*& slot : componentSlots) slot = nullptr;

  exitButton = MakeButton(surface, bgW - 63, bgH - 21, IDB_EXIT, CMD_EXIT, "Click to exit");
  beginButton =
      MakeButton(surface, bgW - 125, bgH - 21, IDB_BEGIN, CMD_BEGIN_INSTALL, "Click to begin the installation");
  finishButton =
      MakeButton(surface, bgW - 65, bgH - 21, IDB_FINISH, CMD_EXIT, "Click to finish the installation");
  if (finishButton) finishButton->Show(0);
  RECT linkOrigin = {layout.linkX, layout.linkY, 0, 0};
  siteLink = new (std::nothrow)
      LinkLabel(surface, &linkOrigin, kSiteCaption, int32_t(CMD_VISIT_SITE), "Visit Quenwold Plugins Home Page");
  logo = MakeButton(surface, 6, 6, IDB_LOGO, 1, "");
  if (logo) {
    logo->direct = 1;
    logo->enabled = 0;
    logo->visible = 0;
  }
  componentSlots[0] = new (std::nothrow)
      StateButton(surface, &kBoxRect, IDB_CHECKBOX, kBoxLabelOffset, "Tesserella 3D", 0, kBoxToggleMaximum,
                  "Select to install Tesserella 3D filter", int32_t(CMD_COMPONENT_CHANGED), 0, "Tesserella3D");
  if (componentSlots[0]) componentSlots[0]->state = kBoxSelected;

  return ButtonDressed(exitButton, IDB_EXIT) && ButtonDressed(beginButton, IDB_BEGIN) &&
         ButtonDressed(finishButton, IDB_FINISH) && ButtonDressed(logo, IDB_LOGO) && siteLink &&
         componentSlots[0] && ArtworkPresent(surface, IDB_CHECKBOX, componentSlots[0]->image);
}

int ComponentSum() {
  int sum = 0;
  for (const StateButton* slot : componentSlots)
    if (slot) sum += slot->state;
  return sum;
}

void ReadComponents(PayloadComponent components[kComponentSlotCount]) {
  for (int i = 0; i < kComponentSlotCount; ++i) {
    components[i] = PayloadComponent();
    const StateButton* slot = componentSlots[i];
    if (!slot) continue;
    components[i].present = true;
    CopyText(components[i].key, sizeof components[i].key, slot->key);
    components[i].value = slot->state;
  }
}

void DressForCompletion() {
  Widget* const all[] = {exitButton, beginButton, finishButton, siteLink, logo};
  for (Widget* widget : all)
    if (widget) widget->enabled = widget->visible = 0;
  for (StateButton* slot : componentSlots)
    if (slot) slot->enabled = slot->visible = 0;
  if (siteLink) siteLink->enabled = siteLink->visible = 1;
  if (finishButton) finishButton->enabled = finishButton->visible = 1;
  if (logo) logo->visible = 1;

  HFONT larger = SkinWindow::CreateSkinFont("ms sans serif", 16, 0);
  if (!larger) return;  // the texts keep their size
  HFONT previous = skinFont;
  // Windows will not delete a font that is selected into a DC. A live
  // target DC takes the new font at once; the back buffer keeps the old
  // one for the hints until it is torn down.
  if (dressedSurface && dressedSurface->targetDC) SelectObject(dressedSurface->targetDC, larger);
  skinFont = larger;
  if (previous == completionFont) {
    if (previous) DeleteObject(previous);  // never selected into the back buffer
  } else {
    if (retiredSkinFont) DeleteObject(retiredSkinFont);
    retiredSkinFont = previous;
  }
  completionFont = larger;
}
