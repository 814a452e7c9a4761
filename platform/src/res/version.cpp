// Version information: a module's VS_VERSION_INFO resource, copied out for
// the caller and searched by path.
//
// The caller's buffer holds the resource as stored (UTF-16), then a marker
// and room for the Windows-1252 form of its strings: VerQueryValueA writes
// a string there, at half the offset it has in the resource, when asked.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "res/blob.h"
#include "res/cp1252.h"
#include "res/resources.h"

namespace {

using plat::resblob::get16;
using plat::resblob::get32;

constexpr uint32_t kAnsiMarker = 0x3141564B;  // "KVA1"

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

size_t total_size(size_t resource) { return align4(resource) + 4 + resource / 2 + 2; }

bool version_of(LPCSTR file, plat::res::Data* d) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HMODULE m = plat::res::module_for_file(file);
  if (!m) {
    struct stat st{};
    SetLastError(stat(file, &st) == 0 ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return false;
  }
  DWORD error = 0;
  if (!plat::res::find(m, RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO), d, &error)) {
    SetLastError(error);
    return false;
  }
  if (d->size < 6 || get16(d->bytes) > d->size) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

struct Node {
  size_t start = 0, end = 0;  // the node, children included
  size_t key = 0;             // offset of the UTF-16 key
  size_t value = 0, value_bytes = 0;
  unsigned value_length = 0, type = 0;
  size_t children = 0;
};

// The node at `at` inside [0, limit); false when it does not fit.
bool read_node(const uint8_t* b, size_t at, size_t limit, Node* n) {
  if (at + 6 > limit) return false;
  size_t len = get16(b + at);
  if (len < 6 || at + len > limit) return false;
  n->start = at;
  n->end = at + len;
  n->value_length = get16(b + at + 2);
  n->type = get16(b + at + 4);
  n->key = at + 6;
  size_t k = n->key;
  while (k + 2 <= n->end && get16(b + k)) k += 2;
  if (k + 2 > n->end) return false;
  n->value = align4(k + 2);
  n->value_bytes = n->type == 1 ? size_t(n->value_length) * 2 : n->value_length;
  if (n->value > n->end || n->value_bytes > n->end - n->value) {
    if (n->value_length) return false;
    n->value = n->end;
  }
  n->children = align4(n->value + n->value_bytes);
  return true;
}

bool key_is(const uint8_t* b, const Node& n, const std::string& part) {
  size_t k = n.key;
  for (char c : part) {
    char16_t w = get16(b + k);
    if (!w) return false;
    char16_t u = plat::cp1252::to_unicode(static_cast<uint8_t>(c));
    auto fold = [](char16_t x) { return x < 0x80 ? static_cast<char16_t>(std::tolower(x)) : x; };
    if (fold(w) != fold(u)) return false;
    k += 2;
  }
  return get16(b + k) == 0;
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  plat::res::Data d;
  if (!version_of(lptstrFilename, &d)) return 0;
  return static_cast<DWORD>(total_size(get16(d.bytes)));
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
  (void)dwHandle;
  plat::res::Data d;
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!version_of(lptstrFilename, &d)) return FALSE;
  size_t size = get16(d.bytes);
  if (dwLen < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* out = static_cast<uint8_t*>(lpData);
  memcpy(out, d.bytes, size);
  if (dwLen >= total_size(size)) {
    memset(out + size, 0, total_size(size) - size);
    uint32_t marker = kAnsiMarker;
    memcpy(out + align4(size), &marker, 4);
  }
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* b = static_cast<const uint8_t*>(pBlock);
  size_t size = get16(b);
  Node node;
  if (!read_node(b, 0, size, &node)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Walk the path's parts down the tree.
  std::string path = lpSubBlock;
  size_t p = 0;
  while (p < path.size()) {
    while (p < path.size() && path[p] == '\\') ++p;
    if (p >= path.size()) break;
    size_t e = path.find('\\', p);
    std::string part = path.substr(p, e == std::string::npos ? std::string::npos : e - p);
    p = e == std::string::npos ? path.size() : e;
    Node child;
    bool found = false;
    for (size_t at = node.children; at < node.end;) {
      if (!read_node(b, at, node.end, &child)) break;
      if (key_is(b, child, part)) {
        found = true;
        break;
      }
      at = align4(child.end);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = child;
  }
  if (node.start == 0) {
    // The root's value is the fixed part.
    if (node.value_bytes < sizeof(VS_FIXEDFILEINFO)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *lplpBuffer = const_cast<uint8_t*>(b + node.value);
    if (puLen) *puLen = node.value_length;
    return TRUE;
  }
  if (node.type == 1 && node.value_length) {
    uint32_t marker = 0;
    memcpy(&marker, b + align4(size), 4);
    if (marker != kAnsiMarker) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    auto* text = const_cast<uint8_t*>(b) + align4(size) + 4 + node.value / 2;
    size_t n = node.value_length;
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = '?';
      plat::cp1252::from_unicode(get16(b + node.value + 2 * i), &c);
      text[i] = c;
    }
    text[n - 1] = 0;
    *lplpBuffer = text;
    if (puLen) *puLen = static_cast<UINT>(n);
    return TRUE;
  }
  *lplpBuffer = const_cast<uint8_t*>(b + node.value);
  if (puLen) *puLen = node.value_length;
  return TRUE;
}
