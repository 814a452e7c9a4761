// The controls: edits (single and multi-line), list boxes, combo boxes,
// scroll bars and track bars, driven by messages, keys and clicks; how a
// dialog with every kind looks.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dlg_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

using namespace dlgtest;
namespace pt = plat::test;

namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(resources(), nullptr);
    clear_dlg();
    dlg = CreateDialogParamA(resources(), "Controls", nullptr, record_dlg, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    pt::pump_dialog(dlg);
  }
  void TearDown() override {
    DestroyWindow(dlg);
    clear_dlg();
    usertest::cleanup();
  }
  HWND item(int id) { return GetDlgItem(dlg, id); }
  LRESULT send(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendDlgItemMessageA(dlg, id, msg, wp, lp); }
  LRESULT send(int id, UINT msg, WPARAM wp, const char* s) { return send(id, msg, wp, reinterpret_cast<LPARAM>(s)); }
  std::string text(int id) {
    char buf[256];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }
  void keys(const std::string& s) {
    for (char c : s) {
      bool upper = c >= 'A' && c <= 'Z';
      if (upper) pt::key_down(VK_SHIFT);
      pt::key_press(static_cast<UINT>(c >= 'a' && c <= 'z' ? c - 32 : c));
      if (upper) pt::key_up(VK_SHIFT);
    }
    pt::pump_dialog(dlg);
  }
  int count(int id, int code) {
    int n = 0;
    for (auto& c : commands()) n += c.first == id && c.second == code;
    return n;
  }
  HWND dlg = nullptr;
};

TEST_F(Controls, EditSelectionUndoAndTheClipboardMessages) {
  SetFocus(item(D_NAME));
  keys("Abc");
  EXPECT_EQ(text(D_NAME), "Abc");
  EXPECT_EQ(count(D_NAME, EN_CHANGE), 3);
  EXPECT_GE(count(D_NAME, EN_UPDATE), 3);
  DWORD a = 0, b = 0;
  send(D_NAME, EM_SETSEL, 0, 2);
  send(D_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 2u);
  // -1 as the end: to the end; a start of -1 removes the selection.
  send(D_NAME, EM_SETSEL, 1, -1);
  EXPECT_EQ(send(D_NAME, EM_GETSEL), MAKELRESULT(1, 3));
  send(D_NAME, EM_SETSEL, 0, 2);
  send(D_NAME, WM_CUT);
  EXPECT_EQ(text(D_NAME), "c");
  EXPECT_TRUE(send(D_NAME, EM_CANUNDO));
  send(D_NAME, EM_SETSEL, 1, 1);
  send(D_NAME, WM_PASTE);
  EXPECT_EQ(text(D_NAME), "cAb");
  send(D_NAME, EM_UNDO);
  EXPECT_EQ(text(D_NAME), "c");
  send(D_NAME, EM_SETSEL, 0, -1);
  send(D_NAME, WM_COPY);
  send(D_NAME, WM_CLEAR);
  EXPECT_EQ(text(D_NAME), "");
  send(D_NAME, EM_REPLACESEL, TRUE, "xyz");
  EXPECT_EQ(text(D_NAME), "xyz");
  // Typed text is held to the limit (EN_MAXTEXT); set text is not.
  send(D_NAME, EM_LIMITTEXT, 4);
  send(D_NAME, EM_SETSEL, 3, 3);
  keys("12");
  EXPECT_EQ(text(D_NAME), "xyz1");
  EXPECT_GE(count(D_NAME, EN_MAXTEXT), 1);
  SetDlgItemTextA(dlg, D_NAME, "longer than four");
  EXPECT_EQ(text(D_NAME), "longer than four");
  EXPECT_FALSE(send(D_NAME, EM_CANUNDO));
  // Backspace, and keys with Shift select.
  SetDlgItemTextA(dlg, D_NAME, "rail");
  send(D_NAME, EM_SETSEL, 4, 4);
  pt::key_press(VK_BACK);
  pt::key_down(VK_SHIFT);
  pt::key_press(VK_HOME);
  pt::key_up(VK_SHIFT);
  pt::pump_dialog(dlg);
  EXPECT_EQ(text(D_NAME), "rai");
  EXPECT_EQ(send(D_NAME, EM_GETSEL), MAKELRESULT(0, 3));
}

TEST_F(Controls, NumberAndReadOnlyEdits) {
  SetFocus(item(D_COUNT));
  keys("1a2-3");
  EXPECT_EQ(text(D_COUNT), "123");
  send(D_COUNT, EM_SETREADONLY, TRUE);
  keys("4");
  send(D_COUNT, WM_CLEAR);
  EXPECT_EQ(text(D_COUNT), "123");
}

TEST_F(Controls, MultiLineEditWithAThirtyThousandCharacterText) {
  std::string big;
  int lines = 0;
  while (big.size() < 30000) {
    big += "Line " + std::to_string(lines++) + " of the itinerary text, long enough to need a scroll bar\r\n";
  }
  big.resize(30000);
  SetDlgItemTextA(dlg, D_MEMO, big.c_str());
  EXPECT_EQ(GetWindowTextLengthA(item(D_MEMO)), 30000);
  EXPECT_FALSE(send(D_MEMO, EM_CANUNDO));
  LRESULT n = send(D_MEMO, EM_GETLINECOUNT);
  EXPECT_GE(n, lines);  // wrapped lines count too
  EXPECT_EQ(send(D_MEMO, EM_GETFIRSTVISIBLELINE), 0);
  // Selection at the end and scrolling to the caret.
  send(D_MEMO, EM_SETSEL, 29990, 30000);
  send(D_MEMO, EM_SCROLLCARET);
  LRESULT first = send(D_MEMO, EM_GETFIRSTVISIBLELINE);
  EXPECT_GT(first, n - 10);
  EXPECT_EQ(send(D_MEMO, EM_LINEFROMCHAR, 29995), n - 1);
  // The scroll bar follows.
  EXPECT_EQ(GetScrollPos(item(D_MEMO), SB_VERT), first);
  send(D_MEMO, EM_LINESCROLL, 0, -5);
  EXPECT_EQ(send(D_MEMO, EM_GETFIRSTVISIBLELINE), first - 5);
  SendMessageA(item(D_MEMO), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(send(D_MEMO, EM_GETFIRSTVISIBLELINE), 0);
  // Line calls.
  EXPECT_EQ(send(D_MEMO, EM_LINEINDEX, 0), 0);
  EXPECT_GT(send(D_MEMO, EM_LINEINDEX, 1), 0);
  // Editing at the end keeps the rest; undo brings back the whole text.
  send(D_MEMO, EM_REPLACESEL, TRUE, "END");
  EXPECT_EQ(GetWindowTextLengthA(item(D_MEMO)), 29990 + 3);
  send(D_MEMO, EM_UNDO);
  EXPECT_EQ(GetWindowTextLengthA(item(D_MEMO)), 30000);
  // Enter makes a line break in a multi-line edit with ES_WANTRETURN only;
  // here it goes to the default button.
  SetDlgItemTextA(dlg, D_MEMO, "a");
  SetFocus(item(D_MEMO));
  send(D_MEMO, EM_SETSEL, 1, 1);
  pt::key_press(VK_RETURN);
  pt::pump_dialog(dlg);
  EXPECT_EQ(text(D_MEMO), "a");
  EXPECT_EQ(commands().back(), std::make_pair(static_cast<int>(IDOK), static_cast<int>(BN_CLICKED)));
}

TEST_F(Controls, ListBox) {
  for (const char* s : {"Gamma", "alpha", "Beta", "delta"}) send(D_LIST, LB_ADDSTRING, 0, s);
  EXPECT_EQ(send(D_LIST, LB_GETCOUNT), 4);
  char buf[32];
  send(D_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "alpha");  // sorted without regard to case
  EXPECT_EQ(send(D_LIST, LB_GETTEXTLEN, 2), 5);
  EXPECT_EQ(send(D_LIST, LB_GETTEXTLEN, 9), LB_ERR);
  EXPECT_EQ(send(D_LIST, LB_FINDSTRING, static_cast<WPARAM>(-1), "de"), 2);
  EXPECT_EQ(send(D_LIST, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "de"), LB_ERR);
  EXPECT_EQ(send(D_LIST, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "GAMMA"), 3);
  EXPECT_EQ(send(D_LIST, LB_INSERTSTRING, 1, "zulu"), 1);  // insert ignores the order
  EXPECT_EQ(send(D_LIST, LB_SETITEMDATA, 1, 77), TRUE);
  EXPECT_EQ(send(D_LIST, LB_GETITEMDATA, 1), 77);
  EXPECT_EQ(send(D_LIST, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(send(D_LIST, LB_SELECTSTRING, static_cast<WPARAM>(-1), "be"), 2);
  EXPECT_EQ(send(D_LIST, LB_GETCURSEL), 2);
  EXPECT_EQ(send(D_LIST, LB_DELETESTRING, 0), 4);
  EXPECT_EQ(send(D_LIST, LB_GETCURSEL), 1);  // the selection follows its item
  EXPECT_EQ(send(D_LIST, LB_SETCURSEL, 9), LB_ERR);
  // Set by message: no notification. By click and keys: LBN_SELCHANGE.
  EXPECT_EQ(count(D_LIST, LBN_SELCHANGE), 0);
  LRESULT h = send(D_LIST, LB_GETITEMHEIGHT);
  pt::click_item(dlg, D_LIST, 5, static_cast<int>(h) / 2);
  pt::pump_dialog(dlg);
  EXPECT_EQ(send(D_LIST, LB_GETCURSEL), 0);
  EXPECT_EQ(count(D_LIST, LBN_SELCHANGE), 1);
  pt::key_press(VK_END);
  pt::pump_dialog(dlg);
  EXPECT_EQ(send(D_LIST, LB_GETCURSEL), 3);
  EXPECT_EQ(count(D_LIST, LBN_SELCHANGE), 2);
  pt::click_item(dlg, D_LIST, 5, static_cast<int>(h) / 2);
  pt::click_item(dlg, D_LIST, 5, static_cast<int>(h) / 2);
  pt::pump_dialog(dlg);
  EXPECT_GE(count(D_LIST, LBN_DBLCLK), 1);
  // Many items: the view scrolls to the selection, the bar follows.
  send(D_LIST, LB_RESETCONTENT);
  EXPECT_EQ(send(D_LIST, LB_GETCOUNT), 0);
  for (int i = 0; i < 100; ++i) send(D_LIST, LB_ADDSTRING, 0, ("item " + std::to_string(1000 + i)).c_str());
  send(D_LIST, LB_SETCURSEL, 99);
  EXPECT_GT(send(D_LIST, LB_GETTOPINDEX), 80);
  EXPECT_EQ(GetScrollPos(item(D_LIST), SB_VERT), send(D_LIST, LB_GETTOPINDEX));
}

TEST_F(Controls, DropDownListComboByClicksAndKeys) {
  for (const char* s : {"Red", "Green", "Blue"}) send(D_COMBO, CB_ADDSTRING, 0, s);
  EXPECT_EQ(send(D_COMBO, CB_GETCOUNT), 3);
  EXPECT_EQ(send(D_COMBO, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(text(D_COMBO), "Green");
  // The drop-down: a click on the field opens it, a click on an item picks it.
  pt::click_item(dlg, D_COMBO);
  pt::pump_dialog(dlg);
  EXPECT_TRUE(send(D_COMBO, CB_GETDROPPEDSTATE));
  EXPECT_EQ(count(D_COMBO, CBN_DROPDOWN), 1);
  RECT dropped;
  send(D_COMBO, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  RECT field;
  GetWindowRect(item(D_COMBO), &field);
  EXPECT_GT(dropped.bottom, field.bottom);
  LRESULT ih = send(D_COMBO, CB_GETITEMHEIGHT, 0);
  // The list lies just below the field; the third item there.
  pt::click(field.left + 10, field.bottom + 1 + static_cast<int>(ih) * 2 + static_cast<int>(ih) / 2);
  pt::pump_dialog(dlg);
  EXPECT_FALSE(send(D_COMBO, CB_GETDROPPEDSTATE));
  EXPECT_EQ(send(D_COMBO, CB_GETCURSEL), 2);
  EXPECT_EQ(count(D_COMBO, CBN_SELCHANGE), 1);
  EXPECT_EQ(count(D_COMBO, CBN_CLOSEUP), 1);
  char buf[16];
  send(D_COMBO, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Blue");
  // Keys on the closed combo change the selection.
  SetFocus(item(D_COMBO));
  pt::key_press(VK_UP);
  pt::pump_dialog(dlg);
  EXPECT_EQ(send(D_COMBO, CB_GETCURSEL), 1);
  EXPECT_EQ(count(D_COMBO, CBN_SELCHANGE), 2);
  // Opened, Esc closes it without choosing and does not close the dialog.
  pt::key_press(VK_F4);
  pt::key_press(VK_DOWN);
  pt::key_press(VK_ESCAPE);
  pt::pump_dialog(dlg);
  EXPECT_FALSE(send(D_COMBO, CB_GETDROPPEDSTATE));
  EXPECT_EQ(send(D_COMBO, CB_GETCURSEL), 1);
  EXPECT_EQ(count(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(send(D_COMBO, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "blue"), 2);
  EXPECT_EQ(send(D_COMBO, CB_SELECTSTRING, static_cast<WPARAM>(-1), "r"), 0);
  EXPECT_EQ(send(D_COMBO, CB_DELETESTRING, 0), 2);
  send(D_COMBO, CB_RESETCONTENT);
  EXPECT_EQ(send(D_COMBO, CB_GETCOUNT), 0);
  EXPECT_EQ(send(D_COMBO, CB_GETCURSEL), CB_ERR);
}

TEST_F(Controls, DropDownComboHasAnEditField) {
  for (const char* s : {"Paris", "Lyon", "Brest"}) send(D_COMBO2, CB_ADDSTRING, 0, s);
  char buf[16];
  send(D_COMBO2, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Brest");  // CBS_SORT
  send(D_COMBO2, CB_SETCURSEL, 1);
  EXPECT_EQ(text(D_COMBO2), "Lyon");
  SetFocus(item(D_COMBO2));
  send(D_COMBO2, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  keys("Nantes");
  EXPECT_EQ(text(D_COMBO2), "Nantes");
  EXPECT_GE(count(D_COMBO2, CBN_EDITCHANGE), 1);
  send(D_COMBO2, CB_LIMITTEXT, 3);
  SetDlgItemTextA(dlg, D_COMBO2, "");
  keys("abcd");
  EXPECT_EQ(text(D_COMBO2), "abc");
}

TEST_F(Controls, TrackBarAndScrollBarTellTheirParent) {
  send(D_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
  send(D_TRACK, TBM_SETPOS, TRUE, 300);
  EXPECT_EQ(send(D_TRACK, TBM_GETPOS), 255);  // held to the range
  send(D_TRACK, TBM_SETPOS, TRUE, 100);
  SetFocus(item(D_TRACK));
  pt::key_press(VK_RIGHT);
  pt::key_press(VK_NEXT);
  pt::pump_dialog(dlg);
  EXPECT_EQ(send(D_TRACK, TBM_GETPOS), 100 + 1 + 51);
  std::vector<int> codes;
  for (auto& s : dlg_seen())
    if (s.msg == WM_HSCROLL && reinterpret_cast<HWND>(s.lp) == item(D_TRACK)) codes.push_back(LOWORD(s.wp));
  std::vector<int> want{TB_LINEDOWN, TB_ENDTRACK, TB_PAGEDOWN, TB_ENDTRACK};
  EXPECT_EQ(codes, want);
  // Dragging the thumb: TB_THUMBTRACK with the position, then TB_THUMBPOSITION and TB_ENDTRACK.
  clear_dlg();
  RECT c;
  GetClientRect(item(D_TRACK), &c);
  send(D_TRACK, TBM_SETPOS, TRUE, LPARAM{0});
  pt::pump_dialog(dlg);
  POINT p0 = pt::client_point(item(D_TRACK), 9, c.bottom / 2);
  pt::mouse_move(p0.x, p0.y);
  pt::mouse_down();
  pt::mouse_move(p0.x + (c.right - 18) / 2, p0.y);
  pt::mouse_up();
  pt::pump_dialog(dlg);
  LRESULT pos = send(D_TRACK, TBM_GETPOS);
  EXPECT_NEAR(static_cast<double>(pos), 127.0, 8.0);
  codes.clear();
  for (auto& s : dlg_seen())
    if (s.msg == WM_HSCROLL) codes.push_back(LOWORD(s.wp));
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], TB_THUMBTRACK);
  EXPECT_EQ(codes[codes.size() - 2], TB_THUMBPOSITION);
  EXPECT_EQ(codes.back(), TB_ENDTRACK);

  // The scroll-bar control: SB_CTL calls, and a click on an arrow.
  SetScrollRange(item(D_SCROLL), SB_CTL, 0, 50, TRUE);
  SetScrollPos(item(D_SCROLL), SB_CTL, 20, TRUE);
  EXPECT_EQ(GetScrollPos(item(D_SCROLL), SB_CTL), 20);
  clear_dlg();
  pt::click_item(dlg, D_SCROLL, 3, 3);
  pt::pump_dialog(dlg);
  codes.clear();
  for (auto& s : dlg_seen())
    if (s.msg == WM_HSCROLL && reinterpret_cast<HWND>(s.lp) == item(D_SCROLL)) codes.push_back(LOWORD(s.wp));
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes.front(), SB_LINELEFT);
  EXPECT_EQ(codes.back(), SB_ENDSCROLL);
}

TEST_F(Controls, ADialogWithEveryKindLooksTidy) {
  SetDlgItemTextA(dlg, D_NAME, "Express 12");
  SetDlgItemInt(dlg, D_COUNT, 42, FALSE);
  CheckRadioButton(dlg, D_SLOW, D_FAST, D_MEDIUM);
  CheckDlgButton(dlg, D_SOUND, BST_CHECKED);
  for (const char* s : {"Station", "Depot", "Yard", "Junction", "Halt", "Siding"}) send(D_LIST, LB_ADDSTRING, 0, s);
  send(D_LIST, LB_SETCURSEL, 2);
  for (const char* s : {"Steam", "Diesel", "Electric"}) send(D_COMBO, CB_ADDSTRING, 0, s);
  send(D_COMBO, CB_SETCURSEL, 0);
  send(D_COMBO2, CB_ADDSTRING, 0, "North");
  SetDlgItemTextA(dlg, D_COMBO2, "South");
  SetScrollRange(item(D_SCROLL), SB_CTL, 0, 100, TRUE);
  SetScrollPos(item(D_SCROLL), SB_CTL, 30, TRUE);
  send(D_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
  send(D_TRACK, TBM_SETPOS, TRUE, 180);
  std::string memo;
  for (int i = 1; i <= 12; ++i) memo += "Step " + std::to_string(i) + ": block " + std::to_string(i * 3) + "\r\n";
  SetDlgItemTextA(dlg, D_MEMO, memo.c_str());
  SetFocus(item(D_NAME));
  EnableWindow(item(IDCANCEL), FALSE);
  pt::pump_dialog(dlg);
  UpdateWindow(dlg);
  EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "dialog.bmp"));
  pt::Pixels shot = pt::read_window(dlg);
  ASSERT_GT(shot.width, 0);
  // The list's selected row is in the highlight colour; the edit field white.
  RECT lr;
  SendDlgItemMessageA(dlg, D_LIST, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&lr));
  MapWindowPoints(item(D_LIST), dlg, reinterpret_cast<POINT*>(&lr), 2);
  EXPECT_EQ(shot.at(lr.right - 3, (lr.top + lr.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
  RECT er;
  GetWindowRect(item(D_COUNT), &er);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&er), 2);
  EXPECT_EQ(shot.at(er.right - 4, er.bottom - 3), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(shot.at(3, 3), GetSysColor(COLOR_BTNFACE));

  // Each control as the classic look draws it.
  auto rect_in_dlg = [&](int id) {
    RECT r;
    GetWindowRect(item(id), &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  // The scroll bar's track: a checkerboard of the highlight and the bar colour.
  RECT sr = rect_in_dlg(D_SCROLL);
  const int h = sr.bottom - sr.top;
  RECT track{sr.left + h, sr.top, sr.left + 3 * h, sr.bottom};  // left of the thumb at 30 %
  const int half = (track.right - track.left) * h / 2;
  EXPECT_NEAR(pt::count_color(shot, GetSysColor(COLOR_BTNHIGHLIGHT), &track), half, h);
  EXPECT_NEAR(pt::count_color(shot, GetSysColor(COLOR_SCROLLBAR), &track), half, h);
  // A radio button's field is sunken like the check box's: dark at the top
  // left, light at the bottom right.
  RECT rr = rect_in_dlg(D_SLOW);
  const int top = rr.top + (rr.bottom - rr.top - 13) / 2;
  RECT upper{rr.left, top, rr.left + 6, top + 6}, lower{rr.left + 6, top + 6, rr.left + 12, top + 12};
  EXPECT_GT(pt::count_color(shot, GetSysColor(COLOR_3DDKSHADOW), &upper), 0);
  EXPECT_GT(pt::count_color(shot, GetSysColor(COLOR_BTNSHADOW), &upper), 0);
  EXPECT_EQ(pt::count_color(shot, GetSysColor(COLOR_BTNSHADOW), &lower), 0);
  EXPECT_EQ(pt::count_color(shot, GetSysColor(COLOR_3DDKSHADOW), &lower), 0);
  // The list box shows whole rows: it shrank to them.
  RECT lc;
  GetClientRect(item(D_LIST), &lc);
  const int row = static_cast<int>(send(D_LIST, LB_GETITEMHEIGHT));
  EXPECT_EQ(lc.bottom % row, 0) << lc.bottom << " / " << row;
  EXPECT_GT(lc.bottom, 3 * row);
}

// LBS_NOINTEGRALHEIGHT keeps the height asked for; without it the box
// shrinks to whole rows, also when it is resized or its rows change.
TEST_F(Controls, ListBoxesShowWholeRowsUnlessTold) {
  auto make = [&](DWORD style) {
    return CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 0, 0, 100, 10 * 13 + 7, dlg,
                           nullptr, nullptr, nullptr);
  };
  HWND fit = make(0), exact = make(LBS_NOINTEGRALHEIGHT);
  SendMessageA(fit, LB_SETITEMHEIGHT, 0, 13);
  SendMessageA(exact, LB_SETITEMHEIGHT, 0, 13);
  RECT c;
  GetClientRect(fit, &c);
  EXPECT_EQ(c.bottom % 13, 0);
  GetClientRect(exact, &c);
  EXPECT_EQ(c.bottom, 10 * 13 + 5);
  SetWindowPos(fit, nullptr, 0, 0, 100, 3 * 13 + 9, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(fit, &c);
  EXPECT_EQ(c.bottom, 3 * 13);
  SendMessageA(fit, LB_SETITEMHEIGHT, 0, 10);
  GetClientRect(fit, &c);
  EXPECT_EQ(c.bottom, 3 * 10);
  DestroyWindow(fit);
  DestroyWindow(exact);
}

}  // namespace
