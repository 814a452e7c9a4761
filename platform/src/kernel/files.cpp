// Files: CreateFileA and the calls on file handles, file management, find
// handles, the older OpenFile/_l* calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/filetime.h"
#include "kernel/kobject.h"
#include "kernel/paths.h"
#include "kernel/waitable.h"

namespace plat {
namespace {

// Open files by identity, with their access and sharing, for share checks.
struct OpenRecord {
  DWORD access;
  DWORD share;
};
std::mutex& share_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::multimap<std::pair<dev_t, ino_t>, OpenRecord*>& open_files() {
  static auto* m = new std::multimap<std::pair<dev_t, ino_t>, OpenRecord*>;
  return *m;
}

bool share_conflict(const OpenRecord& a, const OpenRecord& b) {
  auto reads = [](DWORD acc) { return (acc & (GENERIC_READ | GENERIC_ALL)) != 0; };
  auto writes = [](DWORD acc) { return (acc & (GENERIC_WRITE | GENERIC_ALL)) != 0; };
  return (reads(a.access) && !(b.share & FILE_SHARE_READ)) || (writes(a.access) && !(b.share & FILE_SHARE_WRITE)) ||
         (reads(b.access) && !(a.share & FILE_SHARE_READ)) || (writes(b.access) && !(a.share & FILE_SHARE_WRITE));
}

// A file that is open without FILE_SHARE_DELETE blocks deleting and renaming it.
bool delete_blocked(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> g(share_lock());
  auto range = open_files().equal_range({st.st_dev, st.st_ino});
  for (auto it = range.first; it != range.second; ++it)
    if (!(it->second->share & FILE_SHARE_DELETE)) return true;
  return false;
}

struct FileObject : FileLike {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::File;
  int fd = -1;
  std::string path;
  OpenRecord record{};
  std::pair<dev_t, ino_t> id{};
  bool registered = false;
  bool delete_on_close = false;
  std::mutex m;  // position-changing calls

  ~FileObject() override { close(); }

  static BOOL finish(OVERLAPPED* ov, DWORD n, DWORD* done) {
    if (done) *done = n;
    if (ov) {
      ov->Internal = 0;
      ov->InternalHigh = n;
      if (ov->hEvent) SetEvent(ov->hEvent);
    }
    return TRUE;
  }

  BOOL read(void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) override {
    if (done) *done = 0;
    if (!(record.access & (GENERIC_READ | GENERIC_ALL))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(m);
    size_t total = 0;
    off_t off = ov ? static_cast<off_t>((uint64_t{ov->OffsetHigh} << 32) | ov->Offset) : 0;
    while (total < count) {
      ssize_t n = ov ? pread(fd, static_cast<char*>(buffer) + total, count - total, off + total)
                     : ::read(fd, static_cast<char*>(buffer) + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        SetLastError(error_from_errno(errno));
        return FALSE;
      }
      if (n == 0) break;
      total += static_cast<size_t>(n);
    }
    return finish(ov, static_cast<DWORD>(total), done);
  }

  BOOL write(const void* buffer, DWORD count, DWORD* done, OVERLAPPED* ov) override {
    if (done) *done = 0;
    if (!(record.access & (GENERIC_WRITE | GENERIC_ALL))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(m);
    size_t total = 0;
    off_t off = ov ? static_cast<off_t>((uint64_t{ov->OffsetHigh} << 32) | ov->Offset) : 0;
    while (total < count) {
      ssize_t n = ov ? pwrite(fd, static_cast<const char*>(buffer) + total, count - total, off + total)
                     : ::write(fd, static_cast<const char*>(buffer) + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        SetLastError(n < 0 ? error_from_errno(errno) : ERROR_DISK_FULL);
        if (done) *done = static_cast<DWORD>(total);
        return FALSE;
      }
      total += static_cast<size_t>(n);
    }
    return finish(ov, static_cast<DWORD>(total), done);
  }

  void close() override {
    if (registered) {
      std::lock_guard<std::mutex> g(share_lock());
      auto range = open_files().equal_range(id);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == &record) {
          open_files().erase(it);
          break;
        }
      registered = false;
    }
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
      if (delete_on_close) unlink(path.c_str());
    }
  }
};

std::shared_ptr<FileObject> lookup_file(HANDLE h) { return lookup<FileObject>(h); }

template <class T>
T fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

HANDLE open_file(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  for (DeviceOpener opener : device_openers()) {
    bool claimed = false;
    HANDLE h = opener(name, access, share, flags, &claimed);
    if (claimed) return h;
  }
  std::string path = resolve_path(name);
  if (is_dir(path)) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  struct stat before;
  bool existed = stat(path.c_str(), &before) == 0;
  bool reads = access & (GENERIC_READ | GENERIC_ALL);
  bool writes = access & (GENERIC_WRITE | GENERIC_ALL);
  if (existed && writes && read_only(before)) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (disposition == TRUNCATE_EXISTING && !writes) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  int oflags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
  }
  if ((oflags & O_CREAT) && !writes) oflags = (oflags & ~O_ACCMODE) | O_RDWR;
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(path.c_str(), oflags, mode);
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST) return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    return fail(error_from_errno(e, path), INVALID_HANDLE_VALUE);
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = path;
  f->record = {access, share};
  f->delete_on_close = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  struct stat st;
  fstat(fd, &st);
  f->id = {st.st_dev, st.st_ino};
  {
    std::lock_guard<std::mutex> g(share_lock());
    auto range = open_files().equal_range(f->id);
    for (auto it = range.first; it != range.second; ++it)
      if (share_conflict(*it->second, f->record)) {
        f->delete_on_close = false;
        return fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);  // f closes its descriptor
      }
    open_files().emplace(f->id, &f->record);
    f->registered = true;
  }
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0)
    return fail(error_from_errno(errno), INVALID_HANDLE_VALUE);
  HANDLE h = publish<FileObject, HANDLE>(f);
  if (!h) return fail(ERROR_TOO_MANY_OPEN_FILES, INVALID_HANDLE_VALUE);
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return h;
}

void fill_find_data(const std::string& dir, const std::string& name, WIN32_FIND_DATAA* fd);

struct FindObject : Object {
  static constexpr Kind kKind = Kind::Kernel;
  static constexpr uint16_t kType = ktype::FindFile;
  std::string dir;
  std::vector<std::string> names;
  size_t next = 0;
  std::mutex m;
};

}  // namespace

DWORD file_attributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return FILE_ATTRIBUTE_ARCHIVE | (read_only(st) ? FILE_ATTRIBUTE_READONLY : 0);
}

namespace {
void fill_find_data(const std::string& dir, const std::string& name, WIN32_FIND_DATAA* out) {
  std::memset(out, 0, sizeof *out);
  std::string full = (dir.empty() ? std::string() : dir + "/") + name;
  struct stat st{};
  stat(full.c_str(), &st);
  out->dwFileAttributes = file_attributes(full);
  if (out->dwFileAttributes == INVALID_FILE_ATTRIBUTES) out->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size);
  out->ftCreationTime = filetime_from_timespec(st.st_ctim);
  out->ftLastAccessTime = filetime_from_timespec(st.st_atim);
  out->ftLastWriteTime = filetime_from_timespec(st.st_mtim);
  std::strncpy(out->cFileName, name.c_str(), MAX_PATH - 1);
}
}  // namespace

}  // namespace plat

using namespace plat;

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) {
  return open_file(name, access, share, disposition, flags);
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED ov) {
  auto f = lookup_file_like(h);
  if (!f) {
    if (done) *done = 0;
    return fail(ERROR_INVALID_HANDLE, FALSE);
  }
  if (!buffer && count) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return f->read(buffer, count, done, ov);
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED ov) {
  auto f = lookup_file_like(h);
  if (!f) {
    if (done) *done = 0;
    return fail(ERROR_INVALID_HANDLE, FALSE);
  }
  if (!buffer && count) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return f->write(buffer, count, done, ov);
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG low, PLONG high, DWORD method) {
  auto f = lookup_file(h);
  if (!f) return fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  int64_t dist = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                             static_cast<uint32_t>(low))
                      : static_cast<int64_t>(low);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  std::lock_guard<std::mutex> g(f->m);
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cur : lseek(f->fd, 0, SEEK_END);
  if (whence == SEEK_END) lseek(f->fd, cur, SEEK_SET);
  int64_t target = base + dist;
  if (target < 0) return fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  if (!high && target > 0xFFFFFFFFll) return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (lseek(f->fd, target, SEEK_SET) < 0) return fail(error_from_errno(errno), INVALID_SET_FILE_POINTER);
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  auto f = lookup_file(h);
  if (!f) return fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return fail(error_from_errno(errno), INVALID_FILE_SIZE);
  auto size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
  auto f = lookup_file(h);
  if (!f) return lookup_file_like(h) ? TRUE : fail(ERROR_INVALID_HANDLE, FALSE);
  if (fsync(f->fd) != 0 && errno != EINVAL) return fail(error_from_errno(errno), FALSE);
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE h) {
  auto f = lookup_file(h);
  if (!f) return fail(ERROR_INVALID_HANDLE, FALSE);
  if (!(f->record.access & (GENERIC_WRITE | GENERIC_ALL))) return fail(ERROR_ACCESS_DENIED, FALSE);
  std::lock_guard<std::mutex> g(f->m);
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0 || ftruncate(f->fd, cur) != 0) return fail(error_from_errno(errno), FALSE);
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
  auto f = lookup_file(h);
  if (!f) return fail(ERROR_INVALID_HANDLE, FALSE);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return fail(error_from_errno(errno), FALSE);
  if (created) *created = filetime_from_timespec(st.st_ctim);
  if (accessed) *accessed = filetime_from_timespec(st.st_atim);
  if (written) *written = filetime_from_timespec(st.st_mtim);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = resolve_path(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fail(error_from_errno(errno, path), FALSE);
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && read_only(st))) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (delete_blocked(path)) return fail(ERROR_SHARING_VIOLATION, FALSE);
  if (unlink(path.c_str()) != 0) return fail(error_from_errno(errno, path), FALSE);
  return TRUE;
}

static bool copy_contents(const std::string& from, const std::string& to, DWORD* error) {
  std::string data;
  unsigned e = 0;
  if (!read_file(from, &data, &e)) {
    *error = e;
    return false;
  }
  struct stat st;
  stat(from.c_str(), &st);
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (fd < 0) {
    *error = error_from_errno(errno, to);
    return false;
  }
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? error_from_errno(errno) : ERROR_DISK_FULL;
      ::close(fd);
      return false;
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    *error = ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

// The destination of a rename or copy: its folder resolved, its name as
// written unless a file of that name exists in another letter case.
static std::string destination(LPCSTR name) { return resolve_path(name); }

BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to || !*from || !*to) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string src = resolve_path(from);
  struct stat sst;
  if (lstat(src.c_str(), &sst) != 0) return fail(error_from_errno(errno, src), FALSE);
  std::string dst = destination(to);
  struct stat dstat;
  if (lstat(dst.c_str(), &dstat) == 0) {
    if (dstat.st_dev == sst.st_dev && dstat.st_ino == sst.st_ino) {
      // The same file under another letter case: rename to the spelling given.
      dst = dir_name(dst).empty() ? base_name(to_posix(to)) : dir_name(dst) + "/" + base_name(to_posix(to));
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS, FALSE);
      if (S_ISDIR(dstat.st_mode) || read_only(dstat)) return fail(ERROR_ACCESS_DENIED, FALSE);
      if (delete_blocked(dst)) return fail(ERROR_SHARING_VIOLATION, FALSE);
    }
  }
  if (delete_blocked(src)) return fail(ERROR_SHARING_VIOLATION, FALSE);
  if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  int e = errno;
  if (e == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(sst.st_mode)) {
    DWORD error = 0;
    if (!copy_contents(src, dst, &error)) return fail(error, FALSE);
    unlink(src.c_str());
    return TRUE;
  }
  return fail(error_from_errno(e, dst), FALSE);
}

BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  if (!from || !to || !*from || !*to) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string src = resolve_path(from);
  std::string dst = destination(to);
  struct stat sst, dstat;
  if (stat(src.c_str(), &sst) != 0) return fail(error_from_errno(errno, src), FALSE);
  if (S_ISDIR(sst.st_mode)) return fail(ERROR_ACCESS_DENIED, FALSE);
  if (stat(dst.c_str(), &dstat) == 0) {
    if (fail_if_exists) return fail(ERROR_FILE_EXISTS, FALSE);
    if (S_ISDIR(dstat.st_mode) || read_only(dstat)) return fail(ERROR_ACCESS_DENIED, FALSE);
    if (dstat.st_dev == sst.st_dev && dstat.st_ino == sst.st_ino) return fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  DWORD error = 0;
  if (!copy_contents(src, dst, &error)) return fail(error, FALSE);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = resolve_path(name);
  if (mkdir(path.c_str(), 0777) != 0) {
    int e = errno;
    return fail(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(e, path),
                FALSE);
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = resolve_path(name);
  if (rmdir(path.c_str()) != 0) {
    int e = errno;
    return fail(e == ENOTDIR ? ERROR_DIRECTORY : error_from_errno(e, path), FALSE);
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  std::string path = resolve_path(name);
  DWORD a = file_attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) SetLastError(error_from_errno(errno, path));
  return a;
}

BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes) {
  if (!name || !*name) return fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = resolve_path(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail(error_from_errno(errno, path), FALSE);
  if (S_ISDIR(st.st_mode)) return TRUE;  // a folder's read-only flag means nothing here
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(0222);
  } else if (read_only(st)) {
    mode_t mask = umask(0);
    umask(mask);
    mode |= S_IWUSR | (0222 & ~mask & ((mode & 0444) >> 1));
  }
  if (chmod(path.c_str(), mode) != 0) return fail(error_from_errno(errno, path), FALSE);
  return TRUE;
}

// ---- Find handles -------------------------------------------------------------

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !*pattern || !data) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::string p = to_posix(pattern);
  std::string dir = dir_name(p);
  std::string name = base_name(p);
  if (name.empty()) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::string real_dir = dir.empty() ? std::string() : resolve_path(dir);
  DIR* d = opendir(real_dir.empty() ? "." : real_dir.c_str());
  if (!d) return fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  auto f = std::make_shared<FindObject>();
  f->dir = real_dir;
  while (dirent* e = readdir(d))
    if (match_pattern(name, e->d_name)) f->names.push_back(e->d_name);
  closedir(d);
  std::sort(f->names.begin(), f->names.end(), [](const std::string& a, const std::string& b) {
    int c = compare_nocase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  if (f->names.empty()) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  fill_find_data(f->dir, f->names[0], data);
  f->next = 1;
  HANDLE h = publish<FindObject, HANDLE>(f);
  if (!h) return fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  return h;
}

BOOL WINAPI FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto f = lookup<FindObject>(h);
  if (!f || !data) return fail(ERROR_INVALID_HANDLE, FALSE);
  std::lock_guard<std::mutex> g(f->m);
  if (f->next >= f->names.size()) return fail(ERROR_NO_MORE_FILES, FALSE);
  fill_find_data(f->dir, f->names[f->next++], data);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE h) {
  if (!handles(Kind::Kernel).erase(handle_value(h), ktype::FindFile)) return fail(ERROR_INVALID_HANDLE, FALSE);
  return TRUE;
}

// ---- OpenFile and the _l calls -------------------------------------------------

static HFILE to_hfile(HANDLE h) { return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(handle_value(h)); }
static HANDLE from_hfile(HFILE f) { return make_handle<HANDLE>(static_cast<uint32_t>(f)); }

static void share_and_access(UINT style, DWORD* access, DWORD* share) {
  switch (style & 3) {
    case OF_WRITE: *access = GENERIC_WRITE; break;
    case OF_READWRITE: *access = GENERIC_READ | GENERIC_WRITE; break;
    default: *access = GENERIC_READ;
  }
  switch (style & 0x70) {
    case OF_SHARE_EXCLUSIVE: *share = 0; break;
    case OF_SHARE_DENY_WRITE: *share = FILE_SHARE_READ; break;
    case OF_SHARE_DENY_READ: *share = FILE_SHARE_WRITE; break;
    default: *share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // compatibility mode, deny none
  }
}

HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT ofs, UINT style) {
  OFSTRUCT local{};
  if (!ofs) ofs = &local;
  ofs->cBytes = sizeof(OFSTRUCT);
  ofs->fFixedDisk = 1;
  ofs->nErrCode = 0;
  if (!(style & OF_REOPEN)) {
    if (!name) name = "";
    std::string full = absolute_path(resolve_path(name));
    std::strncpy(ofs->szPathName, full.c_str(), OFS_MAXPATHNAME - 1);
    ofs->szPathName[OFS_MAXPATHNAME - 1] = 0;
  }
  std::string path = ofs->szPathName;
  auto error = [&](DWORD e) {
    ofs->nErrCode = static_cast<WORD>(e);
    SetLastError(e);
    return HFILE_ERROR;
  };
  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) return DeleteFileA(path.c_str()) ? 1 : error(GetLastError());
  DWORD access, share;
  share_and_access(style, &access, &share);
  if (style & OF_CREATE) access |= GENERIC_WRITE;
  HANDLE h = open_file(path.c_str(), access, share, (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return error(GetLastError());
  HFILE result = to_hfile(h);
  if (style & OF_EXIST) CloseHandle(h);
  SetLastError(ERROR_SUCCESS);
  return result;
}

HFILE WINAPI _lopen(LPCSTR name, int mode) {
  DWORD access, share;
  share_and_access(static_cast<UINT>(mode), &access, &share);
  return to_hfile(open_file(name, access, share, OPEN_EXISTING, 0));
}

HFILE WINAPI _lcreat(LPCSTR name, int attributes) {
  return to_hfile(open_file(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS,
                            (attributes & 1) ? FILE_ATTRIBUTE_READONLY : 0));
}

HFILE WINAPI _lclose(HFILE f) { return CloseHandle(from_hfile(f)) ? 0 : HFILE_ERROR; }

UINT WINAPI _lread(HFILE f, LPVOID buffer, UINT count) {
  DWORD done = 0;
  return ReadFile(from_hfile(f), buffer, count, &done, nullptr) ? done : static_cast<UINT>(HFILE_ERROR);
}

UINT WINAPI _lwrite(HFILE f, LPCSTR buffer, UINT count) {
  if (count == 0) return SetEndOfFile(from_hfile(f)) ? 0 : static_cast<UINT>(HFILE_ERROR);
  DWORD done = 0;
  return WriteFile(from_hfile(f), buffer, count, &done, nullptr) ? done : static_cast<UINT>(HFILE_ERROR);
}

LONG WINAPI _llseek(HFILE f, LONG offset, int origin) {
  DWORD r = SetFilePointer(from_hfile(f), offset, nullptr, static_cast<DWORD>(origin));
  return r == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS ? HFILE_ERROR : static_cast<LONG>(r);
}
