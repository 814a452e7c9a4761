// Number labels and small text bitmaps in the label font.
#pragma once
#include <windows.h>

// The rotation 0..3 of the label being placed.
extern BYTE DragRotation;

// The label classes of MoveLabel.
enum LabelClass {
  LABEL_TURNOUT = 0,
  LABEL_SECTION = 1,
  LABEL_DETECTOR = 2,
  LABEL_INDEP_DEVICE = 3,
  LABEL_SIGNAL = 4,
  LABEL_HORN_EXTERNAL = 5,
};

// New bitmaps of text on an opaque background, (length x average width) by
// (font height - 5) (the tall form - 4), the text at (0, -3). Null when the
// font or the bitmap cannot be made.
HBITMAP MakeNumberBitmap(HWND window, int number, COLORREF background, COLORREF textColour);
HBITMAP MakeTextBitmap(HWND window, const char* text, COLORREF background, COLORREF textColour);
HBITMAP MakeTallTextBitmap(HWND window, const char* text, COLORREF background, COLORREF textColour);
// A new bitmap (text length x average character width + 12 by the font
// height): the window's pixels from its top-left corner as background, a
// round rectangle in fill outlined in black, the text transparent at (6, -1).
// Null when the label font or the bitmap cannot be made.
HBITMAP MakeRoundLabelBitmap(HWND window, const char* text, COLORREF fill, COLORREF textColour);
// A new bitmap turned by quarter turns clockwise (4 or more counts as 0); null for a negative count.
HBITMAP RotateBitmap(HWND window, HBITMAP bitmap, int turns);
SIZE BitmapSize(HBITMAP bitmap);
// The pixel size of a number label at a rotation.
SIZE NumberLabelSize(int number, int rotation);

void PasteOnLayers(HWND window, HBITMAP bitmap, int x, int y, int width, int height, BOOL redrawSymbols);
// Releases the bitmap and DC that DrawNumberLabel keeps (before the label font goes).
void FreeLabelScratch();
void DrawNumberLabel(HWND window, int number, COLORREF background, COLORREF textColour, int x, int y, int rotation);
void DrawElementNumber(HWND window, int number, int elementType, int x, int y, int rotation);
void EraseNumberLabel(HWND window, int number, int x, int y, int rotation);
// The user drags the bitmap with the mouse (a right click turns it); `position`
// is in layer pixels, in and out. The bitmap handed in is deleted when it is
// replaced by a turned one; the caller owns the one returned.
HBITMAP DragBitmap(HWND window, HBITMAP bitmap, POINT* position);
void MoveLabel(HWND window, int column, int row, int label, int labelClass);
