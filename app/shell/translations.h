#pragma once

#include <QList>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace vellumark {

// The folder the program's translations are installed in.
QString installedTranslations();

// Loads the translation for the user's languages when one is installed: the program's own
// (vellumark_<language>.qm in `folder`) and Qt's for its standard dialogs. English, the
// language of the sources, needs none. Returns the translators it installed.
QList<QTranslator*> installTranslations(QCoreApplication& application,
                                        const QString& folder = installedTranslations());

} // namespace vellumark
