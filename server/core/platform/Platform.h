#pragma once

// The server's one door to the operating system: files opened with the flags the services
// rely on, file status, folder changes and the stop signals. Everything above this layer
// stays free of system headers.
//
// PlatformPosix.cpp implements it for Linux (and the other POSIX systems). The Windows build
// goes beside it as PlatformWindows.cpp, chosen in server/core/CMakeLists.txt: CreateFileW
// without inheritance for the opens (CREATE_NEW for the exclusive one), ReadFile/WriteFile with
// an OVERLAPPED offset for the positioned reads and writes, GetFileInformationByHandleEx for
// the status, MoveFileExW without MOVEFILE_REPLACE_EXISTING for the rename and
// SetConsoleCtrlHandler for the stop request. Errors are reported as <cerrno> values there too.

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace platform {

using FileHandle = int; // a descriptor here; a HANDLE on Windows
inline constexpr FileHandle kNoFile = -1;

struct FileStatus {
    bool regular = false;
    bool folder = false;
    qint64 size = 0;
    qint64 modified = 0; // seconds since the epoch, UTC
};

// Opens an existing file for reading. The handle is never inherited by child processes.
// Returns kNoFile and sets *error (an errno value) on failure.
FileHandle openForReading(const std::string& path, int* error = nullptr);

enum class WriteMode {
    CreateNew, // a new file only; an existing name fails with EEXIST
    Replace,   // created when missing, emptied when there
    Append,    // created when missing, every write goes to the end
    Keep,      // created when missing, contents kept (a transfer continues at an offset)
    Private,   // as Replace (every new file is this user's only; the name says what it holds)
};
// Opens for writing (mode 0600 when created: readable by this user only). A symbolic link at the
// last step is never followed.
FileHandle openForWriting(const std::string& path, WriteMode mode, int* error = nullptr);
void closeFile(FileHandle file);

bool fileStatus(FileHandle file, FileStatus* status);
bool pathStatus(const std::string& path, FileStatus* status); // follows links
bool linkStatus(const std::string& path, FileStatus* status); // of a link itself, not its target

// Reads or writes at an offset, or from the current position; interrupted calls are
// repeated. Return the byte count, or -1 with *error set.
qint64 readAt(FileHandle file, void* data, std::size_t size, qint64 offset, int* error = nullptr);
qint64 writeAt(FileHandle file, const void* data, std::size_t size, qint64 offset, int* error = nullptr);
qint64 readNext(FileHandle file, void* data, std::size_t size, int* error = nullptr);
// Writes all of `size` bytes at the current position (the end, for Append); false on an error.
bool writeAll(FileHandle file, const void* data, std::size_t size, int* error = nullptr);
// Forces what was written onto the disk; 0 or the errno value of the failure.
int syncFile(FileHandle file);
// Cuts the file back to `size` bytes; 0 or the errno value of the failure.
int truncateFile(FileHandle file, qint64 size);
// Bytes an ordinary user may still write on the disk holding `path`; -1 when unknown.
qint64 freeBytes(const std::string& path);

// The absolute path with every link resolved, or nothing when some part does not exist.
std::optional<std::string> realPath(const std::string& path);
// The names in a folder, "." and ".." included, in the order the system gives them.
bool folderNames(const std::string& folder, std::vector<std::string>* names);

// Folder changes. Each returns 0 or the errno value of the failure.
int removeFile(const std::string& path);
int makeFolder(const std::string& path); // mode 0700
int removeFolder(const std::string& path);
int renameNoReplace(const std::string& from, const std::string& to); // never over an existing name
int renameReplacing(const std::string& from, const std::string& to); // over `to` in one step

// Writes what the connected socket takes at once, never waiting and never raising a signal when
// the peer is gone. Returns the bytes written (0 when it would have to wait), or -1 on an error.
qint64 sendNow(qintptr socket, const char* data, std::size_t size);

// Descriptors (files and sockets) this process may hold.
struct DescriptorLimit {
    qint64 soft = -1; // the limit in force; -1 when unknown, a very large value when unlimited
    qint64 hard = -1; // how far the soft limit may be raised
};
DescriptorLimit descriptorLimit();
// Raises the limit in force to the hard one (each connection costs a descriptor) and returns
// the limits afterwards; on failure the limit stays as it was. (Windows has no such limit for
// sockets: the soft and hard limits are reported as unlimited there.)
DescriptorLimit raiseDescriptorLimit();

// Keeps the memory allocator to one heap for all threads. With a heap per worker, what a worker
// freed after streaming a login stays with that worker's heap and the server's resident memory
// grows by several kilobytes per session; one heap costs nothing measurable here. Call first
// thing in main(). (Nothing to do where the allocator has no per-thread heaps.)
void useOneAllocatorHeap();

// What the server writes at rest (its settings with the database and file-service passwords, the
// database, the log, the attachments) is this user's alone, whatever mask the process was
// started with:
// - every file and folder created from now on, by any part of the process (the database
//   library's journal files included), gets no permission for anybody else;
void keepNewFilesPrivate();
// - a missing folder is made, with any missing folder above it, as 0700 (an existing one is left
//   as it is); false when it cannot be made;
bool makePrivateFolder(const QString& path);
// - a missing file is made empty as 0600 (an existing one is left as it is), so whoever writes it
//   afterwards keeps that mode; false when it cannot be made.
bool makePrivateFile(const QString& path);

// The text of an errno value, as the system words it.
QString errorText(int error);

// Calls `stop` on the thread of `context` when the process is asked to end (SIGTERM, SIGINT).
// Installed once per process; returns false when it could not be set up.
bool onStopRequest(QObject* context, std::function<void()> stop);

// Calls `reload` on the thread of `context` when the process is asked to reload its
// organisation (SIGHUP; the administration command line sends it after a change). Installed
// once per process; returns false when it could not be set up.
bool onReloadRequest(QObject* context, std::function<void()> reload);
// Asks the process `pid` to reload (SIGHUP). False when there is no such process or it may not
// be signalled.
bool askToReload(qint64 pid);

// Whether standard input is a terminal (someone can answer a question).
bool inputIsTerminal();
// One line of standard input without its line end; on a terminal with hideTyping the typed
// characters are not shown (passwords).
QString readInputLine(bool hideTyping);

} // namespace platform
