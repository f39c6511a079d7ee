// Capped reads, atomic writes, capped decoding, the private folder and
// time-limited child processes.

#include "native/media/media_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace media {

char* dup(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* dup(const QByteArray& text) {
    return dup(text.toStdString());
}

std::optional<QByteArray> read_file(const std::string& path, std::int64_t cap) {
    // Non-blocking, so that a FIFO in place of a file can't hold us up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

bool write_atomic(const std::string& path, const QByteArray& bytes) {
    if (path.empty())
        return false;
    std::string tmp = path + ".partial-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

std::optional<QImage> decode_image(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide ||
        std::int64_t(size.width()) * size.height() > kMaxPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return image;
}

std::optional<QImage> load_image(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes)
        return std::nullopt;
    return decode_image(*bytes);
}

QByteArray png_bytes(QImage image, double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1.0;
    const int dpm = int(std::lround(72.0 * scale / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return out;
}

PrivateDir::PrivateDir() {
    std::string base = QDir::tempPath().toStdString();
    std::string name = base + "/tolvane-work-XXXXXX";
    // mkdtemp makes the folder exclusively, mode 0700.
    if (::mkdtemp(name.data()))
        path_ = name;
}

PrivateDir::~PrivateDir() {
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::optional<std::string> PrivateDir::link(const std::string& target, const std::string& name) const {
    if (!ok())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    if (ec)
        return std::nullopt;
    std::string at = path_ + "/" + name;
    if (::symlink(absolute.c_str(), at.c_str()) != 0)
        return std::nullopt;
    return at;
}

ChildResult run_child(const QString& program, const QStringList& args, const QString& workdir, int timeout_ms,
                      const QByteArray& input) {
    ChildResult result;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return result;
    QProcess child;
    child.setProgram(exe);
    child.setArguments(args);
    if (!workdir.isEmpty())
        child.setWorkingDirectory(workdir);
    // Its own process group, so a time-out stops the helpers it starts too;
    // and it dies with us.
    child.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    child.start(QIODevice::ReadWrite);
    if (!child.waitForStarted(10'000))
        return result;
    result.started = true;
    QDeadlineTimer deadline(timeout_ms < 0 ? 0 : timeout_ms);
    if (!input.isEmpty())
        child.write(input);
    child.closeWriteChannel();
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        child.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 100)));
        result.out += child.readAllStandardOutput();
        result.err += child.readAllStandardError();
    }
    if (child.state() != QProcess::NotRunning) {
        result.timed_out = true;
        const qint64 pid = child.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        child.kill();
        child.waitForFinished(5'000);
        return result;
    }
    result.out += child.readAllStandardOutput();
    result.err += child.readAllStandardError();
    result.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

}  // namespace media
