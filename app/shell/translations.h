#pragma once

class QCoreApplication;

namespace vellumark {

// Loads the translation for the user's languages when one is installed: the program's own
// (vellumark_<language>.qm in the installed translations folder) and Qt's for its standard
// dialogs. English, the language of the sources, needs none.
void installTranslations(QCoreApplication& application);

} // namespace vellumark
