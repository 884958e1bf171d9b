/*
 * Loads the program's own and Qt's translations for the default locale and installs those it
 * finds.
 */
#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vellumark {

QString installedTranslations() {
    return QStringLiteral(VELLUMARK_TRANSLATIONS_DIR);
}

QList<QTranslator*> installTranslations(QCoreApplication& application, const QString& folder) {
    const QLocale locale;
    QList<QTranslator*> installed;
    const auto install = [&](const QString& name, const QString& from) {
        auto* translator = new QTranslator(&application);
        // The locale overload also tries less specific names, such as vellumark_de after
        // vellumark_de_AT. A translator that doesn't load or install is deleted at once; the
        // others belong to the application.
        if (translator->load(locale, name, QStringLiteral("_"), from) &&
            QCoreApplication::installTranslator(translator))
            installed << translator;
        else
            delete translator;
    };
    install(QStringLiteral("vellumark"), folder);
    install(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return installed;
}

} // namespace vellumark
