// Language identification (CLD2) and translation (apertium language pairs).

// clang-format off
#include <cstdio>  // the detector's header uses FILE without including it
#include <cld2/public/compact_lang_det.h>
// clang-format on

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "native/boundary.h"
#include "native/media/media_files.h"
#include "native/media/tl_media.h"

extern "C" char* tl_language_of(const char* text) try {
    if (!text || !*text)
        return nullptr;
    // Invalid UTF-8 is repaired first: the detector gives up on it. Without a
    // single letter there is no language to tell (the detector would guess
    // English).
    const QString repaired = QString::fromUtf8(text);
    if (std::none_of(repaired.begin(), repaired.end(), [](QChar c) { return c.isLetter(); }))
        return nullptr;
    const QByteArray utf8 = repaired.toUtf8();
    bool reliable = false;
    int valid = 0;
    const CLD2::Language language =
        CLD2::DetectLanguageCheckUTF8(utf8.constData(), int(utf8.size()), true, &reliable, &valid);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return nullptr;
    std::string code = CLD2::LanguageCode(language);
    // The detector keeps some retired codes, and plain "zh" is simplified.
    if (code == "iw")
        code = "he";
    else if (code == "in")
        code = "id";
    else if (code == "jw")
        code = "jv";
    else if (code == "zh")
        code = "zh-Hans";
    return code.empty() || code == "un" ? nullptr : media::dup(code);
} catch (...) {
    return tl_boundary::failed<char*>("tl_language_of", nullptr);
}

namespace {

// The language of a code ("de", "de-DE", "deu", "zh-Hans"); C when unknown.
QLocale::Language language_of_code(const QString& code) {
    const QString base = code.section(QRegularExpression("[-_]"), 0, 0).toLower();
    if (base.isEmpty())
        return QLocale::C;
    const QLocale::Language language = QLocale::codeToLanguage(base, QLocale::AnyLanguageCode);
    return language == QLocale::AnyLanguage ? QLocale::C : language;
}

// The installed apertium mode for the pair, by its two- or three-letter
// names ("en-es" or "eng-spa"); empty when there is none.
QString mode_for(const QString& apertium, QLocale::Language from, QLocale::Language to) {
    // apertium lives in PREFIX/bin; its modes in PREFIX/share/apertium/modes.
    const QDir modes(QFileInfo(apertium).absoluteDir().absoluteFilePath("../share/apertium/modes"));
    for (QLocale::LanguageCodeType type : {QLocale::ISO639Part3, QLocale::ISO639Part1, QLocale::ISO639Part2B}) {
        const QString a = QLocale::languageToCode(from, type), b = QLocale::languageToCode(to, type);
        if (a.isEmpty() || b.isEmpty())
            continue;
        const QString mode = a + "-" + b;
        if (modes.exists(mode + ".mode"))
            return mode;
    }
    return {};
}

}  // namespace

extern "C" int tl_translate_pair(const char* from, const char* to) try {
    const QString apertium = QStandardPaths::findExecutable("apertium");
    const QLocale::Language source = language_of_code(QString::fromUtf8(from ? from : ""));
    const QLocale::Language target = language_of_code(QString::fromUtf8(to ? to : ""));
    if (apertium.isEmpty() || source == QLocale::C || target == QLocale::C || source == target)
        return 0;
    return mode_for(apertium, source, target).isEmpty() ? 0 : 1;
} catch (...) {
    return tl_boundary::failed<int>("tl_translate_pair", 0);
}

extern "C" char* tl_translate(const char* text, const char* from, const char* to, double seconds) try {
    const QString apertium = QStandardPaths::findExecutable("apertium");
    const QLocale::Language source = language_of_code(QString::fromUtf8(from ? from : ""));
    const QLocale::Language target = language_of_code(QString::fromUtf8(to ? to : ""));
    if (apertium.isEmpty() || source == QLocale::C || target == QLocale::C || source == target)
        return media::dup(std::string("unsupported"));
    const QString mode = mode_for(apertium, source, target);
    if (mode.isEmpty())
        return media::dup(std::string("not-installed"));
    if (!(seconds > 0) || !std::isfinite(seconds))
        return media::dup(std::string("timed-out"));
    const QByteArray input = QString::fromUtf8(text ? text : "").toUtf8();
    const int limit_ms = int(std::min(seconds, 3600.0) * 1000);
    // -u: unknown words as they are, without apertium's marks.
    const media::ChildResult run = media::run_child(apertium, {"-u", mode}, QDir::tempPath(), limit_ms, input);
    if (run.timed_out)
        return media::dup(std::string("timed-out"));
    if (!run.started || run.exit_code != 0) {
        const QString why = QString::fromUtf8(run.err).trimmed().section('\n', 0, 0);
        return media::dup((why.isEmpty() ? QStringLiteral("The translation failed.") : why).toUtf8());
    }
    QString translated = QString::fromUtf8(run.out);
    if (!input.endsWith('\n') && translated.endsWith('\n'))
        translated.chop(1);
    return media::dup(("=" + translated).toUtf8());
} catch (...) {
    return tl_boundary::failed<char*>("tl_translate", ::strdup("The translation failed."));
}
