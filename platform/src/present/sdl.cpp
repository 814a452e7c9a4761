// The SDL presenter: one window on the user's display that shows the screen
// surface with the layer's cursor drawn over it, and turns the pointer, the
// keys and resizing into the layer's input. It blocks in SDL_WaitEvent when
// nothing happens.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "gdi/screen.h"
#include "present/presenter.h"
#include "user/input.h"
#include "user/screen_size.h"

namespace plat::present {
namespace {

UINT vk_of(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<UINT>(VK_NUMPAD1 + (k - SDLK_KP_1));
  switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

bool extended(SDL_Keycode k) {
  switch (k) {
    case SDLK_RCTRL: case SDLK_RALT: case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN: case SDLK_HOME:
    case SDLK_END: case SDLK_PAGEUP: case SDLK_PAGEDOWN: case SDLK_INSERT: case SDLK_DELETE: case SDLK_KP_ENTER:
    case SDLK_KP_DIVIDE:
      return true;
    default: return false;
  }
}

class Sdl : public Presenter {
 public:
  ~Sdl() override = default;
  const char* name() const override { return "sdl"; }

  // Opens the window on the presenter's thread; false when SDL cannot.
  bool start() {
    std::promise<bool> ok;
    auto opened = ok.get_future();
    thread_ = std::thread([this, &ok] { run(ok); });
    bool r = opened.get();
    if (!r) thread_.join();
    else thread_.detach();  // lives as long as the process
    return r;
  }

  void screen_changed(const RECT& r) override {
    if (shown_already(r)) return;
    {
      std::lock_guard<std::mutex> g(changed_m_);
      if (changed_.size() < kChangedKept) {
        changed_.push_back(r);
      } else {
        RECT& last = changed_.back();
        UnionRect(&last, &last, &r);
      }
    }
    request_redraw();
  }
  void cursor_changed() override { request_redraw(); }

  // SDL's clipboard belongs to the thread that runs its video: the calls go
  // there and wait, not for ever, for the answer. The tasks own what they
  // touch, so that one answered late harms nobody.
  bool clipboard_text(std::string* utf8) override {
    auto out = std::make_shared<std::string>();
    if (!on_thread([out] {
          char* t = SDL_GetClipboardText();
          *out = t ? t : "";
          SDL_free(t);
        }))
      return false;
    *utf8 = *out;
    return true;
  }
  bool set_clipboard_text(const std::string& utf8) override {
    auto in = std::make_shared<std::string>(utf8);
    return on_thread([in] { SDL_SetClipboardText(in->c_str()); });
  }

 private:
  bool on_thread(std::function<void()> task) {
    if (!task_event_) return false;
    if (std::this_thread::get_id() == thread_id_) {
      task();
      return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
      std::lock_guard<std::mutex> g(tasks_m_);
      tasks_.push_back([task, done] {
        task();
        done->set_value();
      });
    }
    SDL_Event e{};
    e.type = task_event_;
    SDL_PushEvent(&e);
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }

  void run_tasks() {
    for (;;) {
      std::function<void()> t;
      {
        std::lock_guard<std::mutex> g(tasks_m_);
        if (tasks_.empty()) return;
        t = std::move(tasks_.front());
        tasks_.pop_front();
      }
      t();
    }
  }

  void request_redraw() {
    if (!redraw_event_ || pending_.exchange(true)) return;
    SDL_Event e{};
    e.type = redraw_event_;
    SDL_PushEvent(&e);
  }

  void run(std::promise<bool>& ok) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      ok.set_value(false);
      return;
    }
    SIZE s = wm::screen_size();
    window_ = SDL_CreateWindow("Kolvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.cx, s.cy,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
      SDL_Quit();
      ok.set_value(false);
      return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    redraw_event_ = SDL_RegisterEvents(1);
    thread_id_ = std::this_thread::get_id();
    task_event_ = SDL_RegisterEvents(1);
    SDL_ShowCursor(SDL_DISABLE);  // the layer draws its own
    ok.set_value(true);
    present();
    SDL_Event e;
    while (SDL_WaitEvent(&e)) handle(e);
  }

  void handle(const SDL_Event& e) {
    if (e.type == redraw_event_) {
      pending_ = false;
      present();
      return;
    }
    if (e.type == task_event_) {
      run_tasks();
      return;
    }
    switch (e.type) {
      case SDL_MOUSEMOTION: wm::input_mouse_move(e.motion.x, e.motion.y); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        wm::input_mouse_move(e.button.x, e.button.y);
        wm::Button b = e.button.button == SDL_BUTTON_RIGHT ? wm::Button::Right
                       : e.button.button == SDL_BUTTON_MIDDLE ? wm::Button::Middle : wm::Button::Left;
        wm::input_mouse_button(b, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (UINT vk = vk_of(e.key.keysym.sym)) wm::input_key(vk, e.type == SDL_KEYDOWN, extended(e.key.keysym.sym));
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          wm::set_screen_size(e.window.data1, e.window.data2);
          present(true);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          present(true);
        }
        break;
      case SDL_QUIT: close_windows(); break;
      default: break;
    }
  }

  // The desktop's close: each visible top-level window is asked to close.
  static BOOL CALLBACK close_one(HWND h, LPARAM) {
    if (IsWindowVisible(h) && !GetWindow(h, GW_OWNER)) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  void close_windows() { EnumWindows(close_one, 0); }

  // A screen and cursor equal to those on the window are not sent again (a
  // program that redraws unchanged pixels costs no copy and no rendering),
  // unless the window itself needs them. Only the part reported changed
  // since the last look is compared; a screen found different is taken whole.
  void present(bool force = false) {
    int w, h;
    wm::CursorShot cursor = wm::cursor_shot();
    {
      std::lock_guard<std::mutex> g(changed_m_);
      seen_.swap(changed_);
      changed_.clear();
    }
    {
      std::lock_guard<std::recursive_mutex> lock(screen_mutex());
      ScreenSurface s = screen_surface();
      w = s.width;
      h = s.height;
      const size_t n = static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0);
      if (!force && texture_ && tex_w_ == w && tex_h_ == h && raw_.size() == n && same_cursor(cursor) &&
          same_pixels(s.pixels, w, h))
        return;
      raw_.assign(s.pixels, s.pixels + n);
      raw_w_ = w;
      raw_h_ = h;
    }
    if (w <= 0 || h <= 0) return;
    frame_ = raw_;
    shown_cursor_ = cursor;
    draw_cursor(cursor, w, h);
    if (!texture_ || tex_w_ != w || tex_h_ != h) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      tex_w_ = w;
      tex_h_ = h;
    }
    if (!texture_) return;
    SDL_UpdateTexture(texture_, nullptr, frame_.data(), w * 4);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{0, 0, w, h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  // Whether the screen's pixels in the parts reported changed equal those
  // last presented.
  bool same_pixels(const uint32_t* pixels, int w, int h) const {
    for (const RECT& r : seen_)
      if (!same_area(r, pixels, w, h)) return false;
    return true;
  }
  bool same_area(const RECT& r, const uint32_t* pixels, int w, int h) const {
    const int left = std::max(0, static_cast<int>(r.left)), right = std::min(w, static_cast<int>(r.right));
    const int top = std::max(0, static_cast<int>(r.top)), bottom = std::min(h, static_cast<int>(r.bottom));
    for (int y = top; y < bottom && left < right; ++y) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(left);
      if (std::memcmp(raw_.data() + at, pixels + at, static_cast<size_t>(right - left) * sizeof(uint32_t)) != 0)
        return false;
    }
    return true;
  }

  // A change that leaves the area as the window shows it (a standing train
  // drawn again) wakes nobody. The drawing thread compares under the screen
  // lock, which the presenter holds while it takes its copy.
  bool shown_already(const RECT& r) {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex());
    ScreenSurface s = screen_surface();
    if (raw_.empty() || s.width != raw_w_ || s.height != raw_h_ ||
        raw_.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
      return false;
    return same_area(r, s.pixels, s.width, s.height);
  }

  bool same_cursor(const wm::CursorShot& c) const {
    const wm::CursorShot& o = shown_cursor_;
    return c.visible == o.visible && c.pos.x == o.pos.x && c.pos.y == o.pos.y && c.hotspot.x == o.hotspot.x &&
           c.hotspot.y == o.hotspot.y && c.width == o.width && c.height == o.height && c.and_mask == o.and_mask &&
           c.xor_mask == o.xor_mask;
  }

  void draw_cursor(const wm::CursorShot& c, int w, int h) {
    if (!c.visible || c.width <= 0) return;
    int stride = (c.width + 7) / 8;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        int sx = c.pos.x - c.hotspot.x + x, sy = c.pos.y - c.hotspot.y + y;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
        size_t i = static_cast<size_t>(y * stride + x / 8);
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        bool a = c.and_mask[i] & bit, xr = c.xor_mask[i] & bit;
        uint32_t& p = frame_[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
        p = (a ? p : 0) ^ (xr ? 0xFFFFFFu : 0);
      }
  }

  std::thread thread_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  int raw_w_ = 0, raw_h_ = 0;  // the size raw_ was taken at (under the screen lock)
  std::atomic<Uint32> redraw_event_{0};
  std::atomic<bool> pending_{false};
  std::atomic<Uint32> task_event_{0};
  std::thread::id thread_id_;
  std::mutex tasks_m_;
  std::deque<std::function<void()>> tasks_;
  std::vector<uint32_t> frame_;
  std::vector<uint32_t> raw_;      // the screen last presented, without the cursor
  // The parts reported changed since the last present, the last one
  // growing to take in the rest once there are many.
  static constexpr size_t kChangedKept = 32;
  std::mutex changed_m_;
  std::vector<RECT> changed_;
  std::vector<RECT> seen_;         // those the present in progress took
  wm::CursorShot shown_cursor_;  // the cursor drawn over it
};

}  // namespace

std::unique_ptr<Presenter> make_sdl() {
  auto p = std::make_unique<Sdl>();
  if (!p->start()) return nullptr;
  return p;
}

}  // namespace plat::present
