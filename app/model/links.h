#pragma once

#include <QUrl>

namespace vellumark::Links {

// The tip page, set when the program is built (VELLUMARK_TIP_URL). Empty when there is none,
// and then the program shows no tip links at all.
QUrl tip();

} // namespace vellumark::Links
