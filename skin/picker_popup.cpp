/*
 * Runs the picker popup of a StateButton through module-wide globals. PickerProc reads
 * pickerButton, pickerSurface and the popup size from them, and writes its result into
 * pickerClick. PickerProc places the popup, paints every state in a grid of four columns, moves a
 * keyboard cursor and closes on a click or a picking key. Every way of closing ends the dialog
 * with IDCANCEL, so a pick is told apart only by pickerClick: the client position of the picking
 * click, or 0.
 */
#include "skin/picker_popup.h"

#include "base/bounded_text.h"

StateButton* pickerButton;
SkinSurface* pickerSurface;
int32_t pickerWidth;
int32_t pickerHeight;
LPARAM pickerClick;
int32_t pickerCursor;
bool pickerKeys;
PopupObjectAnswer answerPickerObject;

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
  // State i sits at column i%4, row i/4; for example, i=5 is drawn at (62,46), with its number i+1
  // at (48,48).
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
  // The keyboard's cell, once a key was pressed.
  if (pickerKeys && button) {
    RECT cell;
    // The frame sits two pixels outside the cell, so it does not cover the image.
    PickerCellRect(pickerCursor, &cell);
    InflateRect(&cell, 2, 2);
    FrameRect(dc, &cell, HBRUSH(GetStockObject(BLACK_BRUSH)));
  }
  ReleaseDC(popup, dc);
  EndPaint(popup, &paint);
}

// Arrows move the keyboard's cell, Enter or Space picks it as a click on
// it would, Escape closes without a change.
void OnPickerKey(HWND popup, WPARAM key) {
  const int32_t last = pickerButton ? pickerButton->maximum : 0;
  int32_t cursor = pickerCursor;
  switch (key) {
    case VK_LEFT:
      cursor -= 1;
      break;
    case VK_RIGHT:
      cursor += 1;
      break;
    case VK_UP:
      cursor -= 4;
      break;
    case VK_DOWN:
      cursor += 4;
      break;
    case VK_RETURN:
    case VK_SPACE: {
      // Where a click picks this cell.
      pickerClick = MAKELPARAM(kPickerCellWidth * (pickerCursor % 4) + 9 + kPickerCellWidth / 2,
                               kPickerCellHeight * (pickerCursor / 4) + 5 + kPickerCellHeight / 2);
      // For example, cursor 5 gives the point (75,59); the dialog then ends as a click would, and
      // the caller reads pickerClick.
      EndDialog(popup, IDCANCEL);
      return;
    }
    case VK_ESCAPE:
      pickerClick = 0;
      EndDialog(popup, IDCANCEL);
      return;
    default:
      return;
  }
  // There is no wrap-around: a move that leaves 0..maximum keeps the old cell, so with maximum 5,
  // Down from 4 (to 8) stays on 4.
  if (cursor < 0 || cursor > last) cursor = pickerCursor;
  pickerKeys = true;
  pickerCursor = cursor;
  InvalidateRect(popup, nullptr, FALSE);
  // MSAA child ids count from 1, since 0 names the popup itself, hence cursor + 1.
  if (answerPickerObject) NotifyWinEvent(EVENT_OBJECT_FOCUS, popup, OBJID_CLIENT, LONG(cursor + 1));
}

}  // namespace

void PickerCellRect(int32_t cell, RECT* rect) {
  const int k = cell % 4, r = cell / 4;
  const int left = kPickerCellWidth * k + 18, top = kPickerCellHeight * r + 10;
  SetRect(rect, left, top, left + kGridCell, top + kGridCell);
}

const DLGTEMPLATE* BuildPickerTemplate() {
  // The bytes are cleared on every call: zeros give no items, position and size 0, and the empty
  // trailing words.
  for (unsigned char& byte : pickerTemplate.bytes) byte = 0;
  DLGTEMPLATE* dialog = reinterpret_cast<DLGTEMPLATE*>(pickerTemplate.bytes);
  dialog->style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
  return dialog;
}

INT_PTR CALLBACK PickerProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The packed point becomes the popup's bottom-right corner; it is read signed so that
      // monitors at negative coordinates work.
      SetWindowPos(popup, nullptr, LowSigned(lParam) - pickerWidth, HighSigned(lParam) - pickerHeight, pickerWidth,
                   pickerHeight, 0);
      pickerClick = 0;
      pickerKeys = false;
      // The keyboard starts on the button's current state, or on 0 when that state is out of
      // range.
      pickerCursor = pickerButton && pickerButton->state >= 0 && pickerButton->state <= pickerButton->maximum
                         ? pickerButton->state
                         : 0;
      return 0;
    case WM_GETDLGCODE:
      // The popup has no controls: its keys are its own.
      SetWindowLongPtrA(popup, DWLP_MSGRESULT, DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS);
      return 1;
    case WM_KEYDOWN:
      OnPickerKey(popup, wParam);
      return 1;
    case WM_GETOBJECT: {
      LRESULT answer = 0;
      if (!answerPickerObject || !answerPickerObject(popup, wParam, lParam, &answer)) return 0;
      SetWindowLongPtrA(popup, DWLP_MSGRESULT, answer);
      return 1;
    }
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
      // Any left release in the popup closes it with its client position recorded; a right click
      // closes it with pickerClick still 0 from WM_INITDIALOG.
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
