/*
 * Builds the address on the first call and returns copies of it.
 */
#include "model/links.h"

namespace vellumark::Links {

QUrl tip() {
    static const QUrl address(QStringLiteral(VELLUMARK_TIP_URL));
    return address;
}

} // namespace vellumark::Links
