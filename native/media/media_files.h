#pragma once
// Shared plumbing of the media layer: capped reads of outside files, atomic
// writes, capped image decoding, the private working folder, and child
// processes with argument lists and time limits.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

namespace media {

// Largest file read for decoding, and largest image decoded (pixels, side);
// the pixel cap keeps a decoded image within Qt's own 256 MiB allocation limit.
inline constexpr std::int64_t kMaxFileBytes = 256LL << 20;
inline constexpr std::int64_t kMaxPixels = 60'000'000;
inline constexpr int kMaxSide = 30'000;

char* dup(const std::string& text);
char* dup(const QByteArray& text);

// The whole file (path as bytes) when it is a regular file of at most `cap`
// bytes; none otherwise.
std::optional<QByteArray> read_file(const std::string& path, std::int64_t cap = kMaxFileBytes);

// Writes the bytes to a fresh file beside `path` and renames it over `path`
// after an fsync, so readers see the old file or the whole new one. Mode 0644.
bool write_atomic(const std::string& path, const QByteArray& bytes);

// The first image of the encoded bytes, refused before decoding when its
// stated size is above the caps; none when it doesn't decode.
std::optional<QImage> decode_image(const QByteArray& bytes);
std::optional<QImage> load_image(const std::string& path);

// PNG bytes of the image with its resolution set to 72 × scale dpi.
QByteArray png_bytes(QImage image, double scale = 1.0);

// A folder only this user can enter (0700, made with mkdtemp under the
// temporary folder), removed with its contents on destruction.
class PrivateDir {
public:
    PrivateDir();
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    QString qpath() const { return QString::fromStdString(path_); }
    // A name inside it that points at `target` (made absolute): hands a path
    // of any bytes to a child process under a plain name.
    std::optional<std::string> link(const std::string& target, const std::string& name) const;

private:
    std::string path_;
};

struct ChildResult {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` (found on PATH) with `args` in `workdir`, feeding it `input`,
// for at most `timeout_ms`; then the child and everything it started (it runs
// in its own process group) are killed. Never through a shell.
ChildResult run_child(const QString& program, const QStringList& args, const QString& workdir, int timeout_ms,
                      const QByteArray& input = {});

}  // namespace media
