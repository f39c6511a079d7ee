// Saved-search files, ejecting volumes, sharing and the desktop background:
// file formats and desktop tools, every tool run with an argument vector.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "kestrin/fs.h"
#include "native/tl_files.h"
#include "native/tl_mounts.h"
#include "native/tl_text.h"

using tl_internal::dup;

namespace {

// Time limits of the tools run here.
constexpr int kEjectTimeoutMs = 30'000;
constexpr int kSettingsTimeoutMs = 5'000;

// One value of an XML property list.
QVariant read_value(QXmlStreamReader& xml);

QVariant read_dict(QXmlStreamReader& xml) {
    QVariantMap map;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key")
            key = xml.readElementText();
        else
            map.insert(key, read_value(xml));
    }
    return map;
}

QVariant read_value(QXmlStreamReader& xml) {
    if (xml.name() == u"dict")
        return read_dict(xml);
    if (xml.name() == u"array") {
        QVariantList list;
        while (xml.readNextStartElement())
            list << read_value(xml);
        return list;
    }
    if (xml.name() == u"true" || xml.name() == u"false") {
        bool v = xml.name() == u"true";
        xml.skipCurrentElement();
        return v;
    }
    return xml.readElementText();  // string, integer, real, date, data: as text
}

bool run(const QString& program, const QStringList& args, int timeout_ms, std::string& output) {
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(program, args);
    if (!proc.waitForStarted(timeout_ms)) {
        output = program.toStdString() + " couldn't be started.";
        return false;
    }
    if (!proc.waitForFinished(timeout_ms)) {
        proc.kill();
        proc.waitForFinished(1000);
        output = program.toStdString() + " took too long.";
        return false;
    }
    output = proc.readAll().trimmed().toStdString();
    return proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

}  // namespace

extern "C" {

char* tl_saved_search(const char* path) {
    if (!path)
        return nullptr;
    auto bytes = kestrin::fs::read_file(path);
    if (!bytes.ok())
        return nullptr;
    QXmlStreamReader xml(QByteArray::fromStdString(*bytes));
    QVariantMap root;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"plist")
            continue;
        if (xml.name() == u"dict")
            root = read_dict(xml).toMap();
        break;
    }
    if (xml.hasError())
        return nullptr;
    QString query = root.value("RawQuery").toString();
    if (query.isEmpty())
        return nullptr;
    std::string out = query.toStdString();
    for (const QVariant& scope : root.value("SearchCriteria").toMap().value("FXScopeArrayOfPaths").toList()) {
        if (scope.typeId() != QMetaType::QString)
            continue;
        QString s = scope.toString();
        if (s.startsWith('/'))
            out += "\n" + s.toStdString();
    }
    return dup(out);
}

char* tl_write_saved_search(const char* path, const char* query, const char* scope) {
    if (!path || !query)
        return dup("bad path");
    QStringList scopes{scope && *scope ? QString::fromUtf8(scope) : QString("kMDQueryScopeComputer")};
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    xml.writeStartElement("plist");
    xml.writeAttribute("version", "1.0");
    auto string_array = [&](const QString& key) {
        xml.writeTextElement("key", key);
        xml.writeStartElement("array");
        for (const QString& s : scopes)
            xml.writeTextElement("string", s);
        xml.writeEndElement();
    };
    xml.writeStartElement("dict");
    xml.writeTextElement("key", "CompatibleVersion");
    xml.writeTextElement("integer", "1");
    xml.writeTextElement("key", "RawQuery");
    xml.writeTextElement("string", QString::fromUtf8(query));
    xml.writeTextElement("key", "RawQueryDict");
    xml.writeStartElement("dict");
    xml.writeTextElement("key", "FinderFilesOnly");
    xml.writeEmptyElement("true");
    xml.writeTextElement("key", "RawQuery");
    xml.writeTextElement("string", QString::fromUtf8(query));
    string_array("SearchScopes");
    xml.writeTextElement("key", "UserFilesOnly");
    xml.writeEmptyElement("true");
    xml.writeEndElement();
    xml.writeTextElement("key", "SearchCriteria");
    xml.writeStartElement("dict");
    string_array("FXScopeArrayOfPaths");
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    kestrin::fs::AtomicWriteOptions opts;
    opts.mode = 0644;
    auto written = kestrin::fs::write_file_atomic(path, std::string_view(out.constData(), out.size()), opts);
    if (!written.ok())
        return dup(written.error().text);
    return nullptr;
}

char* tl_eject(const char* path) {
    if (!path)
        return dup("bad path");
    std::optional<std::string> mounted;
    for (const tl_internal::Mount& m : tl_internal::read_mounts())
        if (m.point == path)
            mounted = m.source;  // the last mount on a point is the one in effect
    if (!mounted)
        return dup("This isn't a disk that can be ejected.");
    const std::string& source = *mounted;
    std::string output;
    if (source.rfind("/dev/", 0) == 0) {
        if (!run("udisksctl", {"unmount", "--no-user-interaction", "-b", QString::fromStdString(source)},
                 kEjectTimeoutMs, output))
            return dup(output.empty() ? "The disk couldn't be ejected." : output);
        // Powering off is best effort: some drives (and loop devices) have no such thing.
        run("udisksctl", {"power-off", "--no-user-interaction", "-b", QString::fromStdString(source)}, kEjectTimeoutMs,
            output);
        return nullptr;
    }
    if (!run("umount", {"--", QString::fromLocal8Bit(path)}, kEjectTimeoutMs, output))
        return dup(output.empty() ? "The disk couldn't be ejected." : output);
    return nullptr;
}

int tl_airdrop(const char*) {
    return 0;
}

int tl_share_file(const char* path, int email) {
    if (!path || !email)
        return 0;
    const std::string file = path;
    char* argv[] = {const_cast<char*>("xdg-email"), const_cast<char*>("--attach"), const_cast<char*>(file.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv, environ) != 0)
        return 0;
    // xdg-email hands the file to the mail program and ends; a composer that
    // runs in its place stays open while the user writes.
    constexpr auto kDecided = std::chrono::seconds(8);
    const auto until = std::chrono::steady_clock::now() + kDecided;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
        if (done < 0)
            return errno == EINTR ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 1;
}

char* tl_set_wallpaper(const char* path) {
    if (!path)
        return dup("bad path");
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return dup("It couldn't be set.");
    std::string output;
    if (!run("gsettings", {"list-schemas"}, kSettingsTimeoutMs, output) ||
        output.find("org.gnome.desktop.background") == std::string::npos)
        return dup("It couldn't be set.");
    QString uri = QString::fromStdString(tl_internal::file_uri(path));
    for (const char* key : {"picture-uri", "picture-uri-dark"}) {
        // picture-uri-dark exists only on newer desktops; the first key decides.
        bool ok = run("gsettings", {"set", "org.gnome.desktop.background", key, uri}, kSettingsTimeoutMs, output);
        if (!ok && std::string(key) == "picture-uri")
            return dup(output.empty() ? "It couldn't be set." : output);
    }
    return nullptr;
}

}  // extern "C"
