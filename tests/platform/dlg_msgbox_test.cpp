// Message boxes: button sets and results, the keyboard, the mouse, the owner
// disabled while a box shows, boxes from a worker thread, answers by script.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test/testapi.h"
#include "user/msgbox_layout.h"
#include "user_fixture.h"

using namespace usertest;
namespace pt = plat::test;

namespace {

class MsgBox : public ::testing::Test {
 protected:
  void SetUp() override { pt::clear_message_boxes(); }
  void TearDown() override {
    pt::clear_message_boxes();
    cleanup();
  }
};

// A script that types keys into the box, then leaves it to them.
pt::MessageBoxScript keys(std::vector<UINT> vks) {
  return [vks](const pt::MessageBoxShown&) {
    for (UINT vk : vks) pt::key_press(vk);
    return 0;
  };
}

TEST_F(MsgBox, ScriptedAnswersAndTheRecord) {
  struct Case {
    UINT type;
    int answer;
    int expect;
  } cases[] = {
      {MB_OK, IDOK, IDOK},
      {MB_OKCANCEL, IDCANCEL, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {MB_YESNOCANCEL, IDYES, IDYES},
      {MB_RETRYCANCEL | MB_ICONHAND, IDRETRY, IDRETRY},
      {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE},
      // No such button: the default one is pressed.
      {MB_YESNO | MB_DEFBUTTON2, IDOK, IDNO},
      {MB_OK, IDCANCEL, IDOK},
  };
  for (auto& c : cases) {
    pt::queue_message_box_answers({c.answer});
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.expect) << std::hex << c.type << " " << c.answer;
  }
  auto seen = pt::message_boxes();
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[2].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(seen[2].text, "Text");
  EXPECT_EQ(seen[2].caption, "Caption");
  EXPECT_EQ(seen[2].owner, nullptr);
  // A NULL caption is "Error", as on the platform.
  pt::queue_message_box_answers({IDOK});
  MessageBoxA(nullptr, "x", nullptr, MB_OK);
  EXPECT_EQ(pt::message_boxes().back().caption, "Error");
}

TEST_F(MsgBox, Keyboard) {
  struct Case {
    UINT type;
    std::vector<UINT> keys;
    int expect;
  } cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},           // Enter: the default button
      {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},                        // Esc: Cancel
      {MB_OK, {VK_ESCAPE}, IDOK},                                     // Esc on a lone OK
      {MB_YESNO, {VK_ESCAPE, 'N'}, IDNO},                             // no Cancel: Esc does nothing
      {MB_YESNO, {'Y'}, IDYES},                                       // mnemonics
      {MB_ABORTRETRYIGNORE, {'I'}, IDIGNORE},
      {MB_OKCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL},                   // Tab moves the focus
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_TAB, VK_SPACE}, IDYES},    // and wraps round
      {MB_RETRYCANCEL | MB_DEFBUTTON2, {VK_LEFT, VK_RETURN}, IDRETRY},  // arrows too
  };
  for (auto& c : cases) {
    pt::set_message_box_script(keys(c.keys));
    EXPECT_EQ(MessageBoxA(nullptr, "Keys", "Keys", c.type), c.expect) << std::hex << c.type;
  }
}

TEST_F(MsgBox, ClickOnAButton) {
  pt::set_message_box_script([](const pt::MessageBoxShown& s) {
    // The second button of the set, found where the box's own layout puts it.
    HDC measure = GetDC(nullptr);
    RECT c;
    GetClientRect(s.box, &c);
    auto lay = plat::dlg::widen_box(plat::dlg::layout_box(measure, s.text, s.type, GetSystemMetrics(SM_CXSCREEN)),
                                    c.right);
    ReleaseDC(nullptr, measure);
    RECT b = lay.buttons[1].rect;
    // A press that leaves the button before the release does nothing.
    POINT p = pt::client_point(s.box, b.left + 5, b.top + 5);
    pt::mouse_move(p.x, p.y);
    pt::mouse_down();
    pt::mouse_move(p.x - 200, p.y);
    pt::mouse_up();
    pt::click_client(s.box, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    return 0;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "Click No", "Mouse", MB_YESNO), IDNO);
}

TEST_F(MsgBox, OwnerIsDisabledWhileItShowsAndGetsEnterIdle) {
  HWND main = make_top("main");
  HWND kid = make_child(main, 5, 10, 10, 50, 50);
  pump_for(10);
  bool disabled_inside = false;
  pt::set_message_box_script([&](const pt::MessageBoxShown& s) {
    disabled_inside = !IsWindowEnabled(main);
    EXPECT_EQ(s.owner, main);  // a child as owner means its top-level window
    return IDOK;
  });
  Recorder::get().clear();
  EXPECT_EQ(MessageBoxA(kid, "Owned", "Owner", MB_OK), IDOK);
  EXPECT_TRUE(disabled_inside);
  EXPECT_TRUE(IsWindowEnabled(main));
  // An owner disabled before stays disabled.
  EnableWindow(main, FALSE);
  pt::set_message_box_script([](const pt::MessageBoxShown&) { return IDOK; });
  MessageBoxA(main, "Owned", "Owner", MB_OK);
  EXPECT_FALSE(IsWindowEnabled(main));
  EnableWindow(main, TRUE);
  // Idle while the box waits for a key: WM_ENTERIDLE to the owner.
  std::thread later;
  pt::set_message_box_script([&](const pt::MessageBoxShown& s) {
    HWND box = s.box;
    later = std::thread([box] {
      Sleep(50);
      PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    });
    return 0;
  });
  Recorder::get().clear();
  MessageBoxA(main, "Idle", "Owner", MB_OK);
  later.join();
  EXPECT_GE(Recorder::get().count(main, WM_ENTERIDLE), 1);
}

TEST_F(MsgBox, TaskModalWithoutOwnerDisablesTheThreadsWindows) {
  HWND a = make_top("a"), b = make_top("b", 400, 40);
  pump_for(10);
  bool both_disabled = false;
  pt::set_message_box_script([&](const pt::MessageBoxShown&) {
    both_disabled = !IsWindowEnabled(a) && !IsWindowEnabled(b);
    return IDOK;
  });
  MessageBoxA(nullptr, "Task", "Modal", MB_OK | MB_TASKMODAL);
  EXPECT_TRUE(both_disabled);
  EXPECT_TRUE(IsWindowEnabled(a) && IsWindowEnabled(b));
}

TEST_F(MsgBox, QuitEndsTheBoxAndIsPassedOn) {
  pt::set_message_box_script([](const pt::MessageBoxShown&) {
    PostQuitMessage(3);
    return 0;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "Quit", "Quit", MB_OKCANCEL), IDCANCEL);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

// The timer thread's box: owned by the main window, whose thread keeps
// serving its own messages while the box waits; answered by a key.
TEST_F(MsgBox, FromAWorkerThreadWhileTheUiThreadRuns) {
  HWND main = make_top("main");
  pump_for(10);
  std::atomic<int> result{0};
  std::atomic<DWORD> box_thread{0};
  std::thread worker([&] {
    box_thread = GetCurrentThreadId();
    result = MessageBoxA(main, "Lost synchronisation", "Warning", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
  });
  HWND box = nullptr;
  for (int i = 0; i < 1000 && !box; ++i) {
    pump_for(5);
    auto all = pt::message_boxes();
    if (!all.empty()) box = all.back().box;
  }
  ASSERT_NE(box, nullptr);
  pump_for(20);
  EXPECT_FALSE(IsWindowEnabled(main));
  // The UI thread still runs: its posted messages are served.
  Recorder::get().clear();
  PostMessageA(main, WM_USER + 1, 0, 0);
  pump_for(10);
  EXPECT_EQ(Recorder::get().count(main, WM_USER + 1), 1);
  EXPECT_EQ(pt::message_boxes().back().thread, box_thread.load());
  pt::key_press(VK_RETURN);
  for (int i = 0; i < 1000 && !result; ++i) pump_for(5);
  worker.join();
  EXPECT_EQ(result.load(), IDOK);
  pump_for(10);
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(IsWindow(box));
}

TEST_F(MsgBox, LooksLikeABox) {
  pt::Pixels shot;
  RECT text{};
  pt::set_message_box_script([&](const pt::MessageBoxShown& s) {
    shot = pt::read_window(s.box);
    HDC measure = GetDC(nullptr);
    text = plat::dlg::layout_box(measure, s.text, s.type, GetSystemMetrics(SM_CXSCREEN)).text;
    ReleaseDC(nullptr, measure);
    EXPECT_TRUE(pt::save_screenshot(pt::read_screen(), "msgbox.bmp"));
    return IDNO;
  });
  MessageBoxA(nullptr, "Do you want to save the changes to the layout \"noname.dav\" before closing it?",
              "Kolvane", MB_YESNOCANCEL | MB_ICONQUESTION);
  ASSERT_GT(shot.width, 0);
  // Button-face background with dark text pixels where the text lies.
  EXPECT_EQ(shot.at(2, 2), GetSysColor(COLOR_BTNFACE));
  int dark = 0;
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = text.left; x < text.right; ++x)
      if (shot.at(x, y) == GetSysColor(COLOR_BTNTEXT)) ++dark;
  EXPECT_GT(dark, 50);
}

}  // namespace
