#include "PlainToolTip.h"

#include <QTextDocument>

namespace {

const QString kOpen = QStringLiteral("<p style=\"white-space: pre-wrap\">");
const QString kClose = QStringLiteral("</p>");

} // namespace

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Already made plain here: escaped, it holds no tag of its own, so it passes as it is
    // rather than showing its own escapes.
    if (text.startsWith(kOpen) && text.endsWith(kClose)
        && !QStringView(text).mid(kOpen.size(), text.size() - kOpen.size() - kClose.size()).contains(QLatin1Char('<')))
        return text;
    // Escaped, the blanks and line breaks kept as they are.
    return kOpen + text.toHtmlEscaped() + kClose;
}
