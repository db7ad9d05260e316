/*
 * Reads, replaces and sets aside whole files through POSIX calls, reporting failure by return
 * value with a reason in words. Reading checks the size twice, once from the file's status and
 * again as bytes arrive. Writing goes through a temporary file beside the target, which takes the
 * target's name only after every step before it has succeeded.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace iron {

FileKind fileKind(const std::string& path) {
  struct stat st;
  // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there either.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Other;
}

std::string byteSize(uint64_t bytes) {
  // A larger unit is used only when it divides evenly, so no figure is rounded: 2048 gives "2
  // KiB", but 1536 stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string overLimit(uint64_t size, uint64_t limit) {
  return "is " + std::to_string(size) + " bytes, over the limit of " + byteSize(limit);
}

bool readWholeFile(const std::string& path, uint64_t limit, std::string& out, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot be read";
    return false;
  }
  struct stat st;
  // Asked of the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  bool ok = ::fstat(fd, &st) == 0;
  // Opening a folder for reading succeeds, so it has to be caught here.
  if (ok && S_ISDIR(st.st_mode)) {
    why = "is a folder, not a file";
    ok = false;
  } else if (ok && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
    why = overLimit(static_cast<uint64_t>(st.st_size), limit);
    ok = false;
  }
  out.clear();
  if (ok && S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot be read";
      ok = false;
    } else if (n == 0) {
      break;
    } else if (out.size() + static_cast<size_t>(n) > limit) {
      // A pipe, or a file that grew while it was read.
      why = "holds more than the limit of " + byteSize(limit);
      ok = false;
    } else {
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // A failed read never hands back the part that did arrive.
  if (!ok) out.clear();
  return ok;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string* why) {
  const std::string tmp = path + ".tmp";
  auto fail = [&](const char* what) {
    // The reason is built before the unlink, which could overwrite errno.
    if (why) *why = std::string(what) + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  for (size_t done = 0; done < text.size();) {
    // A write may take fewer bytes than asked, so the loop goes on from what is done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return fail("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  // On the disk before the rename, so that a power cut leaves the old file or the whole new one.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOSYS) {
    ::close(fd);
    return fail("cannot write");
  }
  // Some file systems report a failed write only at close, so this too must succeed before the old
  // file is replaced.
  if (::close(fd) != 0) return fail("cannot write");
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace the file");
  return true;
}

void removeStaleTemp(const std::string& path) {
  const std::string tmp = path + ".tmp";
  struct stat st;
  // lstat does not follow a link, so a symbolic link under this name is left alone, as is a
  // folder.
  if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(tmp.c_str());
}

std::string setAside(const std::string& path) {
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = path + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    // A hard link fails when the name is taken, so an earlier copy is never replaced.
    if (::link(path.c_str(), name.c_str()) == 0) {
      // If the old name cannot be removed, the new link is taken away again and the file stays
      // where it was.
      if (::unlink(path.c_str()) == 0) return name;
      ::unlink(name.c_str());
      return "";
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: the name is checked first.
    struct stat st;
    // Needed because rename would silently replace whatever holds the name.
    if (::lstat(name.c_str(), &st) == 0) continue;
    return std::rename(path.c_str(), name.c_str()) == 0 ? name : "";
  }
  return "";
}

}  // namespace iron
