/*
 * Masks a key in a text by exact, case-sensitive substring replacement.
 */
#include "KeyRedaction.h"

namespace KeyRedaction {

QString redact(QString text, QStringView key)
{
    if (key.size() >= minimumKeyLength)
        text.replace(key.toString(), marker.toString());
    return text;
}

} // namespace KeyRedaction
