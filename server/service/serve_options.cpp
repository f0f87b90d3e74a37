/*
 * Builds one QCommandLineOption for each setting-table entry that has an option name, plus
 * --config, and adds them to a parser. Reading then layers values: the config file first, then
 * each option given on the command line over it. Each option taken is recorded by name so a reload
 * leaves it as given. The merged settings are checked for conflicts last.
 */
#include "server/service/serve_options.h"

#include <QCoreApplication>
#include <QTextStream>

namespace tessel::server {

ServeOptions::ServeOptions()
    : configOption_(QStringLiteral("config"),
                    QStringLiteral("Read the configuration from <file> (key = value lines; the "
                                   "command line's options win). SIGHUP reads it again."),
                    QStringLiteral("file")) {
    for (const Setting& setting : settingTable()) {
        // Entries without an option name can only be set in the file.
        if (setting.option == nullptr) {
            continue;
        }
        const QString name = QString::fromLatin1(setting.option);
        QString help = QString::fromUtf8(setting.help);
        // A "%1" in the help becomes the first shown value of a default Settings, which is the
        // default.
        if (help.contains(QLatin1String("%1"))) {
            help = help.arg(setting.show(Settings()).value(0));
        }
        // A null valueName makes a plain switch that takes no value.
        options_.emplace_back(
            &setting, setting.valueName == nullptr
                          ? QCommandLineOption(name, help)
                          : QCommandLineOption(name, help, QString::fromLatin1(setting.valueName)));
    }
}

void ServeOptions::addTo(QCommandLineParser& parser) const {
    parser.addOption(configOption_);
    for (const auto& [setting, option] : options_) {
        parser.addOption(option);
    }
}

bool ServeOptions::read(const QCommandLineParser& parser) {
    const auto refuse = [](const QString& why) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": " << why << Qt::endl;
        return false;
    };
    if (parser.isSet(configOption_)) {
        configPath = parser.value(configOption_);
        auto read = readSettingsFile(configPath);
        if (const auto* error = std::get_if<QString>(&read)) {
            // A config file that cannot be read refuses the whole command line.
            return refuse(*error);
        }
        settings = std::get<SettingsFile>(std::move(read)).settings;
    }
    // What the command line says wins over the file, and the file over the defaults.
    for (const auto& [setting, option] : options_) {
        if (!parser.isSet(option)) {
            continue;
        }
        // A fresh Settings per option, so take copies only this setting's value into the result.
        Settings given;
        // A switch reads its fixed switchValue; a valued option may be given several times, and
        // each value is read in turn into given.
        const QStringList values = setting->valueName == nullptr
                                       ? QStringList{QString::fromLatin1(setting->switchValue)}
                                       : parser.values(option);
        for (const QString& value : values) {
            if (const QString error = setting->read(value, given); !error.isEmpty()) {
                return refuse(QStringLiteral("--") + error);
            }
        }
        setting->take(settings, given);
        // Key when present, else option: the same name reload matches against.
        fromCommandLine.emplace_back(setting->key != nullptr ? setting->key : setting->option);
    }
    // Runs on the merged result, so a clash between file and command line is caught too.
    if (const auto conflict = settingsConflict(settings)) {
        return refuse(*conflict);
    }
    return true;
}

} // namespace tessel::server
