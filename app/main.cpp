// App entry: the host calls velorin_app_main once the plug-ins are registered.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>
#include <nlohmann/json.hpp>

#include "app_entry.h"
#include "app_platform.h"
#include "platform/log.h"

namespace velorin {
namespace {

// One line per translation the asset folder holds: its id and the name the asset gives it.
QStringList availableTranslations() {
    QStringList lines;
    const auto& bundle = assets();
    try {
        auto index = nlohmann::json::parse(bundle.loadString(QStringLiteral("assets/bible/index.json")).toStdString());
        lines << QStringLiteral("qtz — %1").arg(QString::fromStdString(index.at("name").get<std::string>()));
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Mongolian index unreadable:" << e.what();
    }
    for (const char* id : {"bsb", "web", "kjv"}) {
        const QString path = QStringLiteral("assets/bible/%1/catalog_entry.json").arg(QLatin1String(id));
        try {
            auto entry = nlohmann::json::parse(bundle.loadString(path).toStdString());
            lines << QStringLiteral("%1 — %2").arg(QLatin1String(id),
                                                   QString::fromStdString(entry.value("shortTitle", std::string(id))));
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << "Catalog entry unreadable:" << path << e.what();
        }
    }
    return lines;
}

void showTranslations(QWidget* container) {
    auto* layout = new QVBoxLayout(container);
    auto* title = new QLabel(QStringLiteral("Velorin"), container);
    QFont font = title->font();
    font.setPointSize(font.pointSize() * 2);
    title->setFont(font);
    layout->addWidget(title);
    const QStringList lines = availableTranslations();
    auto* list = new QLabel(lines.isEmpty() ? QStringLiteral("No translations found.") : lines.join(QLatin1Char('\n')),
                            container);
    list->setObjectName(QStringLiteral("translation-list"));
    list->setTextFormat(Qt::PlainText);
    layout->addWidget(list);
    layout->addStretch();
}

}  // namespace
}  // namespace velorin

extern "C" int velorin_app_main(velorin::platform::PluginRegistry* registry, QWidget* container) {
    try {
        if (!registry || !container) return 2;
        velorin::setPlatformRegistry(registry);
        velorin::showTranslations(container);
        return 0;
    } catch (const std::exception& e) {
        qCCritical(velorinLog) << "App start failed:" << e.what();
        return 1;
    }
}
