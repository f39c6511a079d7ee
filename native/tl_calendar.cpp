#include "native/tl_calendar.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <cstdlib>
#include <cstring>

namespace {

char* dup_string(const char* s) {
    const size_t n = std::strlen(s);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (out)
        std::memcpy(out, s, n + 1);
    return out;
}

// Hosts of video-meeting and video-call services, lower case.
constexpr const char* kMeetingHosts[] = {
    "zoom.us",         "meet.google.com", "teams.microsoft.com", "teams.live.com", "webex.com",
    "gotomeeting.com", "whereby.com",     "meet.jit.si",         "chime.aws",      "facetime.apple.com",
};

bool meeting_host(const QString& host) {
    for (const char* known : kMeetingHosts) {
        const QString h = QString::fromLatin1(known);
        if (host == h || host.endsWith("." + h))
            return true;
    }
    return false;
}

// The links in a text, in order: http(s) URLs and bare "host/path" forms
// beginning with www.
QStringList links_in(const QString& text) {
    static const QRegularExpression link(R"((?:https?://|www\.)[^\s<>"']+)", QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        QString found = it.next().captured(0);
        // Sentence punctuation after a link isn't part of it.
        while (!found.isEmpty() && QString(".,;:!?)]}").contains(found.back()))
            found.chop(1);
        if (!found.startsWith("http", Qt::CaseInsensitive))
            found.prepend("https://");
        out << found;
    }
    return out;
}

}  // namespace

extern "C" {

char* tl_meeting_link(const char* url, const char* location, const char* notes) {
    for (const char* candidate : {url, location, notes}) {
        if (!candidate)
            continue;
        for (const QString& link : links_in(QString::fromUtf8(candidate))) {
            const QUrl parsed(link, QUrl::StrictMode);
            if (parsed.isValid() && meeting_host(parsed.host().toLower()))
                return dup_string(parsed.toString(QUrl::FullyEncoded).toUtf8().constData());
        }
    }
    return nullptr;
}

}  // extern "C"
