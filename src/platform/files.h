// The files the game keeps or is handed: reads with a size limit checked before a byte is read,
// whole-file writes that a reader sees old or new, and damaged files set aside under a name of
// their own.
#pragma once

#include <cstdint>
#include <string>

namespace iron {

enum class FileKind { Missing, Regular, Folder, Other };
// What is at `path`, links followed ("Other": a device, a pipe, a socket, or no permission to look).
FileKind fileKind(const std::string& path);

// "16 MiB", "512 KiB", "300 bytes".
std::string byteSize(uint64_t bytes);
// The reason a file of `size` bytes is refused: "is 209715200 bytes, over the limit of 16 MiB".
std::string overLimit(uint64_t size, uint64_t limit);

// Reads a whole file of at most `limit` bytes: a larger one is refused from its size before it is
// read (one whose size the system cannot tell, a pipe, once the limit is passed). False with the
// reason in `why` ("cannot be read", "is a folder", overLimit's text).
bool readWholeFile(const std::string& path, uint64_t limit, std::string& out, std::string& why);

// Writes `text` to PATH.tmp and renames it over PATH, so a reader sees the old file or the new one.
// False with the system's reason in `why` (the temporary file removed).
bool writeWholeFile(const std::string& path, const std::string& text, std::string* why = nullptr);
// Removes PATH.tmp when a write that was killed left one behind (only a plain file of that name).
void removeStaleTemp(const std::string& path);

// Moves a damaged file aside to PATH.damaged, or the first of PATH.damaged-2, -3, ... not taken:
// an earlier copy is never replaced. The name it got, or "" when it could not be moved.
std::string setAside(const std::string& path);

}  // namespace iron
