// The registry layer files.
//
// Readers take no lock: a file is only ever replaced whole by rename, so a
// reader sees the old or the new contents. Writers serialise on an advisory
// lock (flock) of a lock file beside the layer, "<file>.lock", which is never
// replaced; the layer itself cannot carry the lock, as each change makes a new
// file. Under the lock a writer reads the file again, so a change made by
// another process meanwhile is kept.
#include "registry_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "registry_text.h"

// The machine layer's place relative to the directory of the platform
// library, set by the build from the install layout.
#ifndef QF_PLATFORM_LIBDIR_TO_PREFIX
#define QF_PLATFORM_LIBDIR_TO_PREFIX ".."
#endif

namespace qf::platform {

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string platformLibraryDirectory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&registryFilePath), &info) || !info.dli_fname)
        return {};
    return fs::absolute(fs::path(info.dli_fname)).parent_path().string();
}

enum class Doing { Reading, Writing };

// A failed system call on path: permissions and a full disk have statuses of
// their own, anything else is a read or write fault.
[[noreturn]] void failWithErrno(const std::string& path, const char* what, int error,
                                Doing doing = Doing::Writing) {
    const LSTATUS status = (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED
                           : (error == ENOSPC || error == EDQUOT)                ? ERROR_DISK_FULL
                           : doing == Doing::Reading                             ? ERROR_READ_FAULT
                                                                                 : ERROR_WRITE_FAULT;
    throw RegistryFailure(status, path + ": cannot " + what + ": " + std::strerror(error));
}

// A file descriptor, closed on every path.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The file's bytes, or nothing if it does not exist.
std::optional<std::string> readFile(const std::string& path) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A path through a plain file names no file either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        failWithErrno(path, "read", errno, Doing::Reading);
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno(path, "read", errno, Doing::Reading);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

RegistryKey readLayerFile(const std::string& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) return {};
    try {
        return parseRegistryText(*bytes);
    } catch (const RegistryTextError& e) {
        throw RegistryFailure(ERROR_BADDB, path + ":" + std::to_string(e.line()) + ": " + e.what());
    }
}

void writeAll(int fd, const std::string& path, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno(path, "write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Replaces the file with bytes: a new file beside it, flushed, then renamed
// over it, and the directory flushed so that the rename itself lasts.
void replaceFile(const std::string& path, std::string_view bytes) {
    std::string temporary = path + ".XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) failWithErrno(path, "write", errno);
    try {
        struct stat old {};
        const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        writeAll(fd.get(), temporary, bytes);
        if (fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0)
            failWithErrno(temporary, "write", errno);
        if (close(fd.release()) != 0) failWithErrno(temporary, "write", errno);
        if (rename(temporary.c_str(), path.c_str()) != 0) failWithErrno(path, "write", errno);
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    Descriptor directory(open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) fsync(directory.get());
}

// Holds the layer's lock file locked for its lifetime.
class LayerLock {
  public:
    explicit LayerLock(const std::string& path) : fd_(-1) {
        const std::string lockPath = path + ".lock";
        fd_ = Descriptor(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)).release();
        if (fd_ < 0) failWithErrno(lockPath, "lock", errno);
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd_);
            failWithErrno(lockPath, "lock", error);
        }
    }
    ~LayerLock() { close(fd_); }  // closing releases the lock
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;

  private:
    int fd_;
};

std::string knownPath(RegistryLayer layer) {
    std::string path = registryFilePath(layer);
    if (path.empty())
        throw RegistryFailure(ERROR_FILE_NOT_FOUND,
                              "no registry file: neither QUILLFORM_REGISTRY nor a home directory is known");
    return path;
}

}  // namespace

std::string registryFilePath(RegistryLayer layer) {
    if (layer == RegistryLayer::User) {
        if (std::string path = environment("QUILLFORM_REGISTRY"); !path.empty()) return path;
        std::string config = environment("XDG_CONFIG_HOME");
        if (config.empty() || config[0] != '/') {
            const std::string home = homeDirectory();
            if (home.empty()) return {};
            config = home + "/.config";
        }
        return config + "/quillform/registry.reg";
    }
    if (std::string path = environment("QUILLFORM_MACHINE_REGISTRY"); !path.empty()) return path;
    const std::string directory = platformLibraryDirectory();
    if (directory.empty()) return {};
    return (fs::path(directory) / QF_PLATFORM_LIBDIR_TO_PREFIX / "etc/quillform/registry.reg")
        .lexically_normal()
        .string();
}

RegistryKey readRegistryLayer(RegistryLayer layer) {
    const std::string path = registryFilePath(layer);
    return path.empty() ? RegistryKey{} : readLayerFile(path);
}

void changeRegistryLayer(RegistryLayer layer, const std::function<bool(RegistryKey&)>& change) {
    const std::string path = knownPath(layer);
    std::error_code error;
    const fs::path directory = fs::path(path).parent_path();
    if (!directory.empty()) fs::create_directories(directory, error);
    if (error) failWithErrno(directory.string(), "create the directory", error.value());

    const LayerLock lock(path);
    RegistryKey tree = readLayerFile(path);
    if (change(tree)) replaceFile(path, formatRegistryText(tree));
}

}  // namespace qf::platform
