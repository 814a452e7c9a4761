// Printer device contexts: a page drawn by the GDI at the printer's
// resolution, whole or in bands, each page written as a page of a PDF
// document with cairo.
#include <windows.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gdi/objects.h"
#include "kernel/paths.h"
#include "print/queues.h"

namespace plat::print {
namespace {

using gdi::Guard;

std::string profile(const std::string& section, const char* key) {
  std::vector<char> buf(4096);
  DWORD n = GetProfileStringA(section.c_str(), key, "", buf.data(), DWORD(buf.size()));
  return std::string(buf.data(), n);
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

struct Config {
  std::string device, port;
  int width = 0, height = 0, dpi_x = 300, dpi_y = 300;
  bool banding = true;
  int band_height = 256;
};

// The printer named `device` in [devices] (or as the default in [windows]
// device), with its page from [Printer:device].
bool find_config(const char* device, const char* port, const void* devmode, Config* out, bool offered = false) {
  if (!device || !*device) return false;
  std::string entry;
  std::string keys = profile("devices", nullptr);
  for (size_t at = 0; at < keys.size();) {
    std::string key = keys.c_str() + at;
    at += key.size() + 1;
    if (key.empty()) break;
    if (strcasecmp(key.c_str(), device) == 0) {
      out->device = key;
      entry = profile("devices", key.c_str());
    }
  }
  if (out->device.empty()) {
    std::string def = profile("windows", "device");
    size_t c = def.find(',');
    if (c == std::string::npos || strcasecmp(trim(def.substr(0, c)).c_str(), device) != 0) {
      // perhaps a queue of the print service not offered yet
      if (offered) return false;
      offer_system_queues();
      return find_config(device, port, devmode, out, true);
    }
    out->device = trim(def.substr(0, c));
    entry = def.substr(c + 1);
  }
  size_t c = entry.find(',');
  out->port = port && *port ? std::string(port) : c == std::string::npos ? std::string() : trim(entry.substr(c + 1));

  std::string sec = "Printer:" + out->device;
  auto num = [&](const char* key, int def, int lo, int hi) {
    return std::clamp(int(GetProfileIntA(sec.c_str(), key, def)), lo, hi);
  };
  out->dpi_x = num("DpiX", 300, 10, 2400);
  out->dpi_y = num("DpiY", 300, 10, 2400);
  // A4 at the resolution unless set.
  out->width = num("Width", int(8.27 * out->dpi_x), 1, 20000);
  out->height = num("Height", int(11.69 * out->dpi_y), 1, 20000);
  out->banding = num("Banding", 1, 0, 1) != 0;
  out->band_height = num("BandHeight", 256, 1, 20000);
  if (devmode) {
    auto* dm = static_cast<const DEVMODEA*>(devmode);
    if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE &&
        out->width < out->height) {
      std::swap(out->width, out->height);
      std::swap(out->dpi_x, out->dpi_y);
    }
  }
  return true;
}

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_pdf(const std::string& s) {
  return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".pdf") == 0;
}

// Where a document goes: the port's file, or a new file in the port's
// folder (the settings folder's "printouts" for a port that is no path).
std::string output_path(const std::string& port, const std::string& doc) {
  std::string p = port;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.find('/') != std::string::npos && ends_with_pdf(p)) return p;
  std::string dir = p.find('/') != std::string::npos ? p : std::string();
  if (dir.empty()) {
    std::string home = settings_dir();
    if (home.empty()) return {};
    dir = home + "/printouts";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!is_dir(dir) && mkdir(dir.c_str(), 0700) != 0) return {};
  std::string base;
  for (char ch : doc.substr(0, 100))
    base += (isalnum(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '-' || ch == '_' || ch == '.') ? ch : '_';
  base = trim(base);
  if (base.empty() || base[0] == '.') base = "document" + base;
  std::string path = dir + "/" + base + ".pdf";
  struct stat st;
  for (int n = 2; stat(path.c_str(), &st) == 0 && n < 10000; ++n)
    path = dir + "/" + base + " (" + std::to_string(n) + ").pdf";
  return path;
}

// One printer DC and its document.
struct Job {
  Config cfg;
  std::shared_ptr<gdi::PageDevice> dev;
  HDC dc = nullptr;
  ABORTPROC abort_proc = nullptr;
  // Document
  cairo_surface_t* pdf = nullptr;
  std::string path, part;
  std::string queue, title;  // a queue of the print service, the document's name
  bool in_page = false;
  bool auto_page = false;  // opened by STARTDOC or NEWFRAME, not StartPage
  bool banded = false;     // the page is going out in bands
  int band_top = 0;

  ~Job() {
    abort();
    Guard g(gdi::lock());
    dev->need_page = nullptr;
  }

  bool open() const { return pdf != nullptr; }

  void set_page(std::shared_ptr<gdi::Bitmap> bmp, int top) {
    if (bmp) std::fill(bmp->px.begin(), bmp->px.end(), 0x00FFFFFFu);
    Guard g(gdi::lock());
    dev->page = std::move(bmp);
    dev->band_top = top;
  }

  // A page started by StartPage, STARTDOC or NEWFRAME is kept as its drawing
  // calls until it ends (or until a call that cannot be kept needs the whole
  // page), then drawn band by band.
  void keep_journal(bool on) {
    Guard g(gdi::lock());
    dev->journaling = on;
    dev->journal.clear();
  }

  std::vector<std::function<void()>> take_journal() {
    Guard g(gdi::lock());
    dev->journaling = false;
    return std::exchange(dev->journal, {});
  }

  // The kept page drawn and written band by band: 1, SP_ERROR, or
  // SP_APPABORT when the abort procedure stopped the job.
  int emit_journal() {
    std::vector<std::function<void()>> calls = take_journal();
    for (int top = 0; !calls.empty() && top < cfg.height; top += cfg.band_height) {
      int rows = std::min(cfg.band_height, cfg.height - top);
      auto band = gdi::new_bitmap(cfg.width, rows, false);
      if (!band) return SP_ERROR;
      set_page(std::move(band), top);
      for (auto& call : calls) call();
      bool ok = emit();
      set_page(nullptr, 0);
      if (!ok) return SP_ERROR;
      if (top + rows < cfg.height && !ask_abort_proc()) return SP_APPABORT;
    }
    return 1;
  }

  // The page bitmap's rows as an image of the PDF page; white is skipped.
  bool emit() {
    std::shared_ptr<gdi::Bitmap> bmp;
    int top;
    {
      Guard g(gdi::lock());
      bmp = dev->page;
      top = dev->band_top;
    }
    if (!bmp || !pdf) return true;
    int rows = std::min(bmp->height, cfg.height - top);
    if (rows <= 0) return true;
    // Only the box around what is not white goes into the document.
    int left = bmp->width, right = 0, first = rows, last = -1;
    for (int y = 0; y < rows; ++y) {
      const uint32_t* row = bmp->px.data() + size_t(y) * size_t(bmp->width);
      int x0 = 0, x1 = bmp->width;
      while (x0 < x1 && (row[x0] & 0xFFFFFF) == 0xFFFFFF) ++x0;
      if (x0 == x1) continue;
      while ((row[x1 - 1] & 0xFFFFFF) == 0xFFFFFF) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
      first = std::min(first, y);
      last = y;
    }
    if (last < 0) return true;
    const int width = right - left;
    top += first;
    rows = last + 1 - first;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, rows);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return false;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < rows; ++y)
      memcpy(data + size_t(y) * size_t(stride), bmp->px.data() + size_t(first + y) * size_t(bmp->width) + left,
             size_t(width) * 4);
    cairo_surface_mark_dirty(img);
    cairo_t* cr = cairo_create(pdf);
    cairo_scale(cr, 72.0 / cfg.dpi_x, 72.0 / cfg.dpi_y);
    cairo_translate(cr, left, top);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(img);
    return ok;
  }

  int start_doc(const std::string& name) {
    if (open()) return SP_ERROR;
    // A queue's document is made among the printouts and handed over whole.
    queue = queue_of_port(cfg.port);
    title = name;
    path = output_path(queue.empty() ? cfg.port : std::string(), name);
    if (path.empty()) return SP_ERROR;
    part = path + ".part";
    pdf = cairo_pdf_surface_create(part.c_str(), cfg.width * 72.0 / cfg.dpi_x, cfg.height * 72.0 / cfg.dpi_y);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(pdf);
      pdf = nullptr;
      unlink(part.c_str());
      return SP_ERROR;
    }
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, name.c_str());
    return 1;
  }

  // A page drawn whole: its bitmap is made at the first drawing call.
  int start_page(bool automatic) {
    if (!open()) return SP_ERROR;
    if (in_page) end_page_quiet(false);
    in_page = true;
    auto_page = automatic;
    banded = false;
    keep_journal(true);
    return 1;
  }

  void end_page_quiet(bool keep) {
    if (keep) emit();
    keep_journal(false);
    set_page(nullptr, 0);
    in_page = banded = false;
  }

  bool ask_abort_proc() {
    ABORTPROC p = abort_proc;
    return !p || p(dc, 0);
  }

  int end_page() {
    if (!open() || !in_page) return SP_ERROR;
    bool kept;
    {
      Guard g(gdi::lock());
      kept = dev->journaling;
    }
    int drawn = banded ? 1 : kept ? emit_journal() : emit() ? 1 : SP_ERROR;
    keep_journal(false);
    set_page(nullptr, 0);
    in_page = banded = false;
    if (drawn == SP_APPABORT) {
      abort();
      return SP_APPABORT;
    }
    if (drawn < 0) return SP_ERROR;
    cairo_surface_show_page(pdf);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) return SP_ERROR;
    if (!ask_abort_proc()) {
      abort();
      return SP_APPABORT;
    }
    return 1;
  }

  // The next band of the page, from the top; empty once the page is done.
  int next_band(RECT* out) {
    if (!open()) return SP_ERROR;
    if (!in_page) start_page(true);
    if (!banded) {
      keep_journal(false);  // drawn band by band by the caller instead
      banded = true;
      band_top = 0;
    } else {
      if (!emit()) return SP_ERROR;
      band_top += cfg.band_height;
    }
    if (!ask_abort_proc()) {
      abort();
      return SP_APPABORT;
    }
    if (band_top >= cfg.height) {
      set_page(nullptr, 0);
      in_page = banded = false;
      cairo_surface_show_page(pdf);
      if (out) *out = RECT{0, 0, 0, 0};
      return cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
    }
    int rows = std::min(cfg.band_height, cfg.height - band_top);
    set_page(gdi::new_bitmap(cfg.width, rows, false), band_top);
    if (out) *out = RECT{0, band_top, cfg.width, band_top + rows};
    return 1;
  }

  int end_doc() {
    if (!open()) return SP_ERROR;
    if (in_page) {
      if (auto_page && !banded) end_page_quiet(false);
      else if (end_page() < 0) return open() ? (abort(), SP_ERROR) : SP_APPABORT;
    }
    cairo_surface_finish(pdf);
    bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    pdf = nullptr;
    if (ok && !queue.empty()) {
      std::string reason;
      ok = queue_service().submit(queue, part, title, &reason);
      if (!ok) OutputDebugStringA(("print queue " + queue + ": " + reason + "\n").c_str());
      unlink(part.c_str());
      return ok ? 1 : SP_ERROR;
    }
    if (ok && rename(part.c_str(), path.c_str()) == 0) return 1;
    unlink(part.c_str());
    return SP_ERROR;
  }

  void abort() {
    keep_journal(false);
    set_page(nullptr, 0);
    in_page = banded = false;
    if (!pdf) return;
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    pdf = nullptr;
    unlink(part.c_str());
  }
};

std::mutex& jobs_mutex() {
  static std::mutex m;
  return m;
}
std::map<HDC, std::shared_ptr<Job>>& jobs() {
  static auto* j = new std::map<HDC, std::shared_ptr<Job>>;
  return *j;
}

std::shared_ptr<Job> job_of(HDC dc) {
  std::lock_guard<std::mutex> g(jobs_mutex());
  auto it = jobs().find(dc);
  if (it == jobs().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

void forget(HDC dc) {
  std::shared_ptr<Job> j;
  {
    std::lock_guard<std::mutex> g(jobs_mutex());
    auto it = jobs().find(dc);
    if (it == jobs().end()) return;
    j = std::move(it->second);
    jobs().erase(it);
  }
  j->abort();
}

}  // namespace

HDC create_printer_dc(const char* device, const char* port, const void* devmode) {
  Config cfg;
  if (!find_config(device, port, devmode, &cfg)) return nullptr;
  auto job = std::make_shared<Job>();
  job->cfg = cfg;
  job->dev = std::make_shared<gdi::PageDevice>();
  gdi::PageDevice& d = *job->dev;
  d.dpi_x = cfg.dpi_x;
  d.dpi_y = cfg.dpi_y;
  d.page_w = cfg.width;
  d.page_h = cfg.height;
  d.banding = cfg.banding;
  Job* raw = job.get();
  // A drawing call the journal cannot keep goes to a whole page made on
  // demand, after what the journal kept so far.
  d.need_page = [raw] {
    if (raw->in_page && !raw->banded) {
      auto bmp = gdi::new_bitmap(raw->cfg.width, raw->cfg.height, false);
      if (bmp) std::fill(bmp->px.begin(), bmp->px.end(), 0x00FFFFFFu);
      raw->dev->page = std::move(bmp);
      raw->dev->band_top = 0;
      raw->dev->journaling = false;
      if (raw->dev->page)
        for (auto& call : std::exchange(raw->dev->journal, {})) call();
    }
  };
  HDC h = gdi::new_dc(gdi::DcKind::Page, nullptr, false, job->dev);
  if (!h) return nullptr;
  job->dc = h;
  d.on_delete = [h] { forget(h); };
  std::lock_guard<std::mutex> g(jobs_mutex());
  jobs()[h] = std::move(job);
  return h;
}

}  // namespace plat::print

using namespace plat::print;

int WINAPI StartDocA(HDC hdc, const DOCINFOA* info) {
  auto j = job_of(hdc);
  if (!j) return SP_ERROR;
  return j->start_doc(info && info->lpszDocName ? info->lpszDocName : "");
}

int WINAPI StartPage(HDC hdc) {
  auto j = job_of(hdc);
  return j ? j->start_page(false) : SP_ERROR;
}

int WINAPI EndPage(HDC hdc) {
  auto j = job_of(hdc);
  return j ? j->end_page() : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
  auto j = job_of(hdc);
  return j ? j->end_doc() : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
  auto j = job_of(hdc);
  if (!j || !j->open()) return SP_ERROR;
  j->abort();
  return 1;
}

int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  auto j = job_of(hdc);
  if (!j) return SP_ERROR;
  j->abort_proc = proc;
  return 1;
}

int WINAPI Escape(HDC hdc, int escape, int in_size, LPCSTR in, LPVOID out) {
  auto j = job_of(hdc);
  if (!j) return 0;
  switch (escape) {
    case QUERYESCSUPPORT: {
      if (!in || in_size < int(sizeof(int))) return 0;
      int code;
      memcpy(&code, in, sizeof code);
      switch (code) {
        case NEWFRAME: case ABORTDOC: case QUERYESCSUPPORT: case SETABORTPROC: case STARTDOC: case ENDDOC:
          return 1;
        case NEXTBAND: case BANDINFO: return j->cfg.banding ? 1 : 0;
        default: return 0;
      }
    }
    case STARTDOC: {
      std::string name = in ? std::string(in, in_size > 0 ? strnlen(in, size_t(in_size)) : strlen(in)) : std::string();
      int r = j->start_doc(name);
      return r > 0 ? j->start_page(true) : r;
    }
    case NEWFRAME: {
      int r = j->end_page();
      return r > 0 ? j->start_page(true) : r;
    }
    case NEXTBAND:
      if (!j->cfg.banding) return 0;
      return j->next_band(static_cast<RECT*>(out));
    case BANDINFO: {
      if (!j->cfg.banding) return 0;
      if (out) {
        BANDINFOSTRUCT b{TRUE, TRUE, RECT{0, 0, j->cfg.width, j->cfg.height}};
        memcpy(out, &b, sizeof b);
      }
      return 1;
    }
    case ENDDOC: return j->end_doc();
    case ABORTDOC: return AbortDoc(hdc);
    case SETABORTPROC: {
      ABORTPROC p = nullptr;
      memcpy(&p, &in, sizeof p);
      return SetAbortProc(hdc, p);
    }
    default: return 0;
  }
}
