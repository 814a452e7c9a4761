// Dialogs from templates: lookup, creation in dialog units, WM_INITDIALOG,
// the dialog manager's keys, the modal loop, the item calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dlg_fixture.h"
#include "test/testapi.h"
#include "user_fixture.h"

using namespace dlgtest;
namespace pt = plat::test;

namespace {

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(resources(), nullptr);
    clear_dlg();
    pt::clear_dialogs();
  }
  void TearDown() override {
    clear_dlg();
    pt::clear_dialogs();
    pt::clear_message_boxes();
    usertest::cleanup();
  }
  // Runs "Controls" modally with a script; returns the dialog's result.
  INT_PTR run(pt::DialogScript script, HWND owner = nullptr, LPARAM param = 0, const char* name = "Controls") {
    pt::set_dialog_script(std::move(script));
    return DialogBoxParamA(resources(), name, owner, record_dlg, param);
  }
};

std::string cls(HWND h) {
  char buf[64] = {};
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

TEST_F(Dialog, NotThereAndCannotLoadAreToldApart) {
  SetLastError(0);
  EXPECT_EQ(DialogBoxParamA(resources(), "NoSuchDialog", nullptr, record_dlg, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(CreateDialogParamA(resources(), "NoSuchDialog", nullptr, record_dlg, 0), nullptr);
  // Damaged template data: the dialog cannot be made.
  std::vector<uint8_t> junk(0x10000, 0xFF);
  SetLastError(0);
  EXPECT_EQ(DialogBoxIndirectParamA(resources(), reinterpret_cast<LPCDLGTEMPLATEA>(junk.data()), nullptr, record_dlg, 0),
            -1);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_TRUE(dlg_seen().empty());
}

TEST_F(Dialog, TemplateByNameWithoutRegardToCaseAndInitDialog) {
  HWND main = usertest::make_top("main", 30, 30, 600, 450);
  usertest::pump_for(10);
  HWND first_focus = nullptr, init_wp = nullptr;
  int first_id = 0;
  LPARAM init_lp = 0;
  bool owner_disabled = false;
  INT_PTR r = run(
      [&](const pt::DialogShown& d) {
        EXPECT_EQ(d.name, "cONTROLS");
        first_focus = GetFocus();
        first_id = GetDlgCtrlID(first_focus);
        owner_disabled = !IsWindowEnabled(main);
        auto seen = dlg_seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_INITDIALOG));
        init_wp = reinterpret_cast<HWND>(seen[0].wp);
        init_lp = seen[0].lp;
        EndDialog(d.dlg, 77);
      },
      main, 0x12345, "cONTROLS");
  EXPECT_EQ(r, 77);
  EXPECT_EQ(init_lp, 0x12345);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(main));
  // The first control with WS_TABSTOP gets the focus: the name field.
  ASSERT_NE(first_focus, nullptr);
  EXPECT_EQ(first_id, D_NAME);
  EXPECT_EQ(init_wp, first_focus);
}

TEST_F(Dialog, ControlsOfEveryKindInDialogUnits) {
  run([&](const pt::DialogShown& d) {
    struct {
      int id;
      const char* cls;
    } want[] = {{D_NAME, "Edit"},      {D_SLOW, "Button"},    {D_SOUND, "Button"},  {D_ICON, "Static"},
                {D_LIST, "ListBox"},   {D_COMBO, "ComboBox"}, {D_SCROLL, "ScrollBar"},
                {D_TRACK, "msctls_trackbar32"}, {D_MEMO, "Edit"}, {IDOK, "Button"}};
    for (auto& w : want) {
      HWND c = GetDlgItem(d.dlg, w.id);
      ASSERT_NE(c, nullptr) << w.id;
      EXPECT_STRCASEEQ(cls(c).c_str(), w.cls) << w.id;
    }
    // The OK button's place is its template rectangle mapped by the dialog's font.
    RECT want_rc{202, 130, 202 + 50, 130 + 14};
    ASSERT_TRUE(MapDialogRect(d.dlg, &want_rc));
    RECT got;
    GetWindowRect(GetDlgItem(d.dlg, IDOK), &got);
    MapWindowPoints(nullptr, d.dlg, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, want_rc.left);
    EXPECT_EQ(got.top, want_rc.top);
    EXPECT_EQ(got.right - got.left, want_rc.right - want_rc.left);
    // 8-point MS Sans Serif: base units near 6 x 13.
    RECT four_by_eight{0, 0, 4, 8};
    MapDialogRect(d.dlg, &four_by_eight);
    EXPECT_GE(four_by_eight.right, 5);
    EXPECT_LE(four_by_eight.right, 7);
    EXPECT_GE(four_by_eight.bottom, 12);
    EXPECT_LE(four_by_eight.bottom, 15);
    // Every control got the dialog's font.
    HFONT f = reinterpret_cast<HFONT>(SendMessageA(d.dlg, WM_GETFONT, 0, 0));
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(d.dlg, D_NAME, WM_GETFONT, 0, 0)), f);
    // The default button: from the template.
    EXPECT_EQ(SendMessageA(d.dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    EXPECT_NE(SendDlgItemMessageA(d.dlg, D_ICON, STM_GETICON, 0, 0), 0);
    EndDialog(d.dlg, 1);
  });
}

TEST_F(Dialog, TabOrderRadioGroupsEnterEscAndCloseBox) {
  std::vector<int> order;
  HWND dlg = nullptr;
  // The dialog's control that holds the focus (a combo box holds its edit).
  auto focus_id = [&] {
    HWND f = GetFocus();
    while (f && GetParent(f) != dlg) f = GetParent(f);
    return GetDlgCtrlID(f);
  };
  INT_PTR r = run([&](const pt::DialogShown& d) {
    dlg = d.dlg;
    CheckRadioButton(d.dlg, D_SLOW, D_FAST, D_SLOW);
    order.push_back(focus_id());
    for (int i = 0; i < 11; ++i) {
      pt::key_press(VK_TAB);
      pt::pump_dialog(d.dlg);
      order.push_back(focus_id());
    }
    // Shift+Tab goes back.
    pt::key_down(VK_SHIFT);
    pt::key_press(VK_TAB);
    pt::key_up(VK_SHIFT);
    pt::pump_dialog(d.dlg);
    order.push_back(focus_id());
    // Arrows move inside the radio group and check the auto radio button.
    SetFocus(GetDlgItem(d.dlg, D_SLOW));
    pt::key_press(VK_DOWN);
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(focus_id(), D_MEDIUM);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_MEDIUM), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SLOW), BST_UNCHECKED);
    pt::key_press(VK_DOWN);
    pt::key_press(VK_DOWN);  // wraps round inside the group
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(focus_id(), D_SLOW);
    // A mnemonic with Alt: the check box toggles.
    pt::key_down(VK_MENU);
    pt::key_press('O');
    pt::key_up(VK_MENU);
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SOUND), BST_CHECKED);
    // A label's mnemonic puts the focus on the field after it.
    pt::key_down(VK_MENU);
    pt::key_press('C');
    pt::key_up(VK_MENU);
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(focus_id(), D_COUNT);
    // Esc: IDCANCEL.
    pt::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(r, IDCANCEL);
  std::vector<int> want{D_NAME, D_COUNT, D_SLOW, D_SOUND, D_LIST, D_COMBO, D_COMBO2,
                        D_TRACK, D_MEMO, IDOK, IDCANCEL, D_NAME, IDCANCEL};
  EXPECT_EQ(order, want);

  // Enter in a field: the default button.
  r = run([](const pt::DialogShown&) { pt::key_press(VK_RETURN); });
  EXPECT_EQ(r, IDOK);
  // Enter on a focused push button presses that one.
  r = run([](const pt::DialogShown& d) {
    SetFocus(GetDlgItem(d.dlg, IDCANCEL));
    pt::key_press(VK_RETURN);
  });
  EXPECT_EQ(r, IDCANCEL);
  // The close box: IDCANCEL.
  r = run([](const pt::DialogShown& d) { PostMessageA(d.dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(r, IDCANCEL);
  // A click on OK.
  r = run([](const pt::DialogShown& d) { pt::click_item(d.dlg, IDOK); });
  EXPECT_EQ(r, IDOK);
}

TEST_F(Dialog, EnterOnATinyDefaultButton) {
  std::string got;
  set_dlg_handler([&](HWND dlg, UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
      char buf[64];
      GetDlgItemTextA(dlg, D_ENTER, buf, sizeof buf);
      got = buf;
    }
    return false;
  });
  INT_PTR r = run(
      [](const pt::DialogShown& d) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), D_ENTER);
        for (char c : std::string("SHUNT")) pt::key_press(static_cast<UINT>(c));
        pt::key_press(VK_RETURN);
        (void)d;
      },
      nullptr, 0, "EnterString");
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(got, "shunt");
}

TEST_F(Dialog, GetDlgItemIntTable) {
  run([](const pt::DialogShown& d) {
    struct Case {
      const char* text;
      BOOL is_signed;
      BOOL ok;
      UINT value;
    } cases[] = {
        {"", TRUE, FALSE, 0},       {"#", TRUE, FALSE, 0},          {" 12", TRUE, TRUE, 12},
        {"  \t7", FALSE, TRUE, 7},  {"-3", TRUE, TRUE, static_cast<UINT>(-3)}, {"-3", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},    {"70000", FALSE, TRUE, 70000},  {"70000", TRUE, TRUE, 70000},
        {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0},
        {"2147483648", TRUE, FALSE, 0}, {"-2147483648", TRUE, TRUE, 0x80000000u}, {"-", TRUE, FALSE, 0},
        {"+5", TRUE, FALSE, 0},     {"12 ", TRUE, FALSE, 0},
    };
    for (auto& c : cases) {
      SetDlgItemTextA(d.dlg, D_NAME, c.text);
      BOOL ok = 99;
      UINT v = GetDlgItemInt(d.dlg, D_NAME, &ok, c.is_signed);
      EXPECT_EQ(ok, c.ok) << '"' << c.text << '"' << c.is_signed;
      EXPECT_EQ(v, c.value) << '"' << c.text << '"' << c.is_signed;
    }
    // No such item, and a NULL lpTranslated.
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(d.dlg, 9999, &ok, TRUE), 0u);
    EXPECT_FALSE(ok);
    SetDlgItemInt(d.dlg, D_NAME, static_cast<UINT>(-42), TRUE);
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(d.dlg, D_NAME, nullptr, TRUE)), -42);
    SetDlgItemInt(d.dlg, D_NAME, 4000000000u, FALSE);
    char buf[32];
    EXPECT_EQ(GetDlgItemTextA(d.dlg, D_NAME, buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "4000000000");
    // Text is cut to the buffer.
    EXPECT_EQ(GetDlgItemTextA(d.dlg, D_NAME, buf, 4), 3u);
    EXPECT_STREQ(buf, "400");
    EndDialog(d.dlg, 0);
  });
}

TEST_F(Dialog, CheckButtonsAndRadioButtons) {
  run([](const pt::DialogShown& d) {
    EXPECT_TRUE(CheckRadioButton(d.dlg, D_SLOW, D_FAST, D_FAST));
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_FAST), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SLOW), BST_UNCHECKED);
    CheckRadioButton(d.dlg, D_SLOW, D_FAST, D_SLOW);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_FAST), BST_UNCHECKED);
    CheckDlgButton(d.dlg, D_SOUND, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SOUND), BST_CHECKED);
    // A click on an auto radio button checks it and clears the others.
    pt::click_item(d.dlg, D_MEDIUM, 4, 4);
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_MEDIUM), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SLOW), BST_UNCHECKED);
    pt::click_item(d.dlg, D_SOUND, 4, 4);
    pt::pump_dialog(d.dlg);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, D_SOUND), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d.dlg, 9999), 0u);
    EndDialog(d.dlg, 0);
  });
  auto cmds = commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), std::make_pair(D_MEDIUM, BN_CLICKED)), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), std::make_pair(D_SOUND, BN_CLICKED)), cmds.end());
}

TEST_F(Dialog, MsgResultAndSetDefId) {
  set_dlg_handler([](HWND dlg, UINT msg, WPARAM, LPARAM, INT_PTR* r) {
    if (msg == WM_USER + 9) {
      SetWindowLongPtrA(dlg, DWL_MSGRESULT, 4321);
      *r = TRUE;
      return true;
    }
    return false;
  });
  run([](const pt::DialogShown& d) {
    EXPECT_EQ(SendMessageA(d.dlg, WM_USER + 9, 0, 0), 4321);
    SendMessageA(d.dlg, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(LOWORD(SendMessageA(d.dlg, DM_GETDEFID, 0, 0)), IDCANCEL);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d.dlg, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d.dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    pt::key_press(VK_RETURN);
  });
  EXPECT_EQ(commands().back(), std::make_pair(IDCANCEL, static_cast<int>(BN_CLICKED)));
}

// The modal loop serves every message of its thread: posted, timers, and
// sends from another thread.
TEST_F(Dialog, ModalLoopServesCrossThreadSendsAndPostedMessages) {
  HWND main = usertest::make_top("main");
  usertest::pump_for(10);
  std::atomic<LRESULT> sent{0};
  usertest::Recorder::get().set_handler([](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
    if (msg == WM_USER + 5) {
      *r = static_cast<LRESULT>(wp) * 2;
      return true;
    }
    return false;
  });
  std::thread sender;
  INT_PTR r = run(
      [&](const pt::DialogShown& d) {
        HWND dlg = d.dlg;
        PostMessageA(main, WM_USER + 6, 0, 0);
        sender = std::thread([&, dlg] {
          sent = SendMessageA(main, WM_USER + 5, 21, 0);
          PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
      },
      main);
  sender.join();
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(sent.load(), 42);
  EXPECT_EQ(usertest::Recorder::get().count(main, WM_USER + 6), 1);
  EXPECT_GE(usertest::Recorder::get().count(main, WM_ENTERIDLE), 1);
}

TEST_F(Dialog, ModelessDialogWithIsDialogMessage) {
  HWND main = usertest::make_top("main");
  HWND dlg = CreateDialogParamA(resources(), "modeless", main, record_dlg, 5);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_NE(GetMenu(dlg), nullptr);  // the template's menu
  EXPECT_EQ(dlg_seen()[0].lp, 5);
  // A key through IsDialogMessageA: Esc is IDCANCEL (which this procedure
  // turns into EndDialog, harmless for a modeless dialog).
  usertest::pump_for(10);
  SetFocus(GetDlgItem(dlg, D_LIST));
  pt::key_press(VK_ESCAPE);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  EXPECT_EQ(commands().back().first, IDCANCEL);
  // A message for another window is not the dialog's.
  MSG other{main, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageA(dlg, &other));
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(Dialog, QuitEndsTheLoopAndIsPassedOn) {
  INT_PTR r = run([](const pt::DialogShown&) { PostQuitMessage(9); });
  EXPECT_EQ(r, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 9u);
}

}  // namespace
