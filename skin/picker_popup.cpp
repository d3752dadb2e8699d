#include "skin/picker_popup.h"

#include "base/bounded_text.h"

StateButton* pickerButton;
SkinSurface* pickerSurface;
int32_t pickerWidth;
int32_t pickerHeight;
LPARAM pickerClick;

namespace {

// DLGTEMPLATE, then the words for no menu, the default class and an empty
// title, padded to 28 bytes; DWORD-aligned as the dialog manager needs.
union PickerTemplate {
  DWORD align;
  unsigned char bytes[28];
};
PickerTemplate pickerTemplate;

// The halves of a packed screen position, read as signed: monitors left of
// or above the primary one have negative coordinates.
int LowSigned(LPARAM value) { return int16_t(LOWORD(value)); }
int HighSigned(LPARAM value) { return int16_t(HIWORD(value)); }

void PaintPicker(HWND popup) {
  PAINTSTRUCT paint;
  BeginPaint(popup, &paint);
  HDC dc = PrepareSkinDC(GetDC(popup));
  if (pickerSurface && pickerSurface->background) {
    const RECT& area = paint.rcPaint;
    pickerSurface->background->Tile(dc, area.left, area.top, area.right, area.bottom);
  }
  const StateButton* button = pickerButton;
  for (int i = 0; button && i <= button->maximum; ++i) {
    const int k = i % 4, r = i / 4;
    const int left = kPickerCellWidth * k + 18, top = kPickerCellHeight * r + 10;
    if (button->image) {
      if (button->flags & SB_TRANSPOSED)
        button->image->CopyCellTransposed(dc, left, top, left + kGridCell, top + kGridCell, kGridCell * k,
                                          kGridCell * r);
      else
        button->image->CopyCell(dc, left, top, left + kGridCell, top + kGridCell, kGridCell * k, kGridCell * r);
    }
    char number[16];
    FormatTwoDigits(number, sizeof number, i + 1);
    TextOutA(dc, kPickerCellWidth * k + 4, kPickerCellHeight * r + 12, number, 2);
  }
  ReleaseDC(popup, dc);
  EndPaint(popup, &paint);
}

}  // namespace

const DLGTEMPLATE* BuildPickerTemplate() {
  for (unsigned char& byte : pickerTemplate.bytes) byte = 0;
  DLGTEMPLATE* dialog = reinterpret_cast<DLGTEMPLATE*>(pickerTemplate.bytes);
  dialog->style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
  return dialog;
}

INT_PTR CALLBACK PickerProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowPos(popup, nullptr, LowSigned(lParam) - pickerWidth, HighSigned(lParam) - pickerHeight, pickerWidth,
                   pickerHeight, 0);
      pickerClick = 0;
      return 0;
    case WM_PAINT:
      PaintPicker(popup);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(popup, wParam);
        return 1;
      }
      return 0;
    case WM_LBUTTONUP:
      pickerClick = lParam;
      SendMessageA(popup, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_RBUTTONDOWN:
      SendMessageA(popup, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return 0;
  }
}
