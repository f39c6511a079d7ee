#pragma once
// Marks a data folder as past the first-run welcome guide, so that the real
// program started on it opens its windows without the guide coming up (and
// taking the focus) 700 ms later. Keeps any other settings already there.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <string>

namespace testing_support {

inline void mark_onboarded(const std::string& data_dir) {
    const QString dir = QString::fromStdString(data_dir);
    QDir().mkpath(dir);
    QFile file(dir + "/settings.json");
    QJsonObject settings;
    if (file.open(QIODevice::ReadOnly)) {
        settings = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
    }
    if (settings.value("onboarded").toBool())
        return;
    settings["onboarded"] = true;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(settings).toJson());
}

}  // namespace testing_support
