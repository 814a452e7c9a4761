// The program's paths over the POSIX file system: `\` and `/` both separate,
// a leading drive letter is dropped, and a name that does not exist as
// written is found without regard to case, component by component.
#pragma once

#include <string>
#include <string_view>

struct stat;

namespace plat {

// The path with `/` separators and without a drive letter; nothing looked up.
std::string to_posix(std::string_view path);
// The path as it exists on disk: every leading component that exists (as
// written, else in another letter case) in its on-disk spelling, the rest as
// written. Used both to open existing files and to create a file in an
// existing folder.
std::string resolve_path(std::string_view path);
// An absolute, normalised ("." and ".." folded) form, not looked up.
std::string absolute_path(std::string_view path);
// The folder part ("" for a bare name) and the last component.
std::string dir_name(const std::string& posix_path);
std::string base_name(const std::string& posix_path);

// Comparison and case mapping in the program's 8-bit character set.
char upper_1252(char c);
char lower_1252(char c);
bool equal_nocase(std::string_view a, std::string_view b);
int compare_nocase(std::string_view a, std::string_view b);
// `*` and `?` patterns, without regard to case; "*.*" matches every name.
bool match_pattern(std::string_view pattern, std::string_view name);

// The layer's settings folder (KOLV_PLATFORM_HOME, else
// $XDG_CONFIG_HOME/kolvane-platform, else ~/.config/kolvane-platform),
// created on first use; empty when it cannot be created.
std::string settings_dir();

// Writes a whole file by writing beside it and renaming over it. Returns a
// platform error code (0 on success).
unsigned write_file_atomic(const std::string& path, const std::string& data);
// Reads a whole file; false when it cannot be read. `info` receives the
// status of the file that was read.
bool read_file(const std::string& path, std::string* out, unsigned* error = nullptr, struct stat* info = nullptr);

// errno as the platform's error code; `path` tells a missing file from a
// missing folder for ENOENT.
unsigned error_from_errno(int err, const std::string& path = {});

}  // namespace plat
