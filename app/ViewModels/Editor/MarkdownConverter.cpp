#include "MarkdownConverter.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString heading(const QString &line)
{
    for (int level = 6; level >= 1; --level) {
        const QString prefix = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
        if (line.startsWith(prefix)) {
            const QString tag = QStringLiteral("h%1").arg(level);
            return QLatin1Char('<') + tag + QLatin1Char('>') + line.mid(prefix.size()) + QStringLiteral("</") + tag
                + QLatin1Char('>');
        }
    }
    return line;
}

QString inlineMarkup(QString line)
{
    // Order matters: the triple form before the double before the single, and emphasis
    // before code spans, so `a*b*c` shows its emphasis inside the code.
    static const QRegularExpression strongEm(QStringLiteral("\\*\\*\\*(.+?)\\*\\*\\*"));
    static const QRegularExpression strong(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression em(QStringLiteral("\\*(.+?)\\*"));
    static const QRegularExpression code(QStringLiteral("`(.+?)`"));
    static const QRegularExpression link(QStringLiteral("\\[(.+?)\\]\\((.+?)\\)"));
    line.replace(strongEm, QStringLiteral("<strong><em>\\1</em></strong>"));
    line.replace(strong, QStringLiteral("<strong>\\1</strong>"));
    line.replace(em, QStringLiteral("<em>\\1</em>"));
    line.replace(code, QStringLiteral("<code>\\1</code>"));
    line.replace(link, QStringLiteral("<a href=\"\\2\">\\1</a>"));
    return line;
}

QString listItem(const QString &line)
{
    static const QRegularExpression ordered(QStringLiteral("^\\d+\\. "));
    // The rich-text browser draws no form controls: a ballot box shows the state instead.
    if (line.startsWith(QLatin1String("- [ ] ")))
        return QStringLiteral("<li class=\"task-list-item\">\u2610 ") + line.mid(6) + QStringLiteral("</li>");
    if (line.startsWith(QLatin1String("- [x] ")))
        return QStringLiteral("<li class=\"task-list-item\">\u2611 ") + line.mid(6) + QStringLiteral("</li>");
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
        return QStringLiteral("<li>") + line.mid(2) + QStringLiteral("</li>");
    const QRegularExpressionMatch match = ordered.match(line);
    if (match.hasMatch())
        return QStringLiteral("<li>") + line.mid(match.capturedLength()) + QStringLiteral("</li>");
    return line;
}

bool isFence(const QString &line)
{
    return line.startsWith(QLatin1String("```"));
}

QString codeBlock(const QStringList &lines)
{
    return QStringLiteral("<pre><code>") + lines.join(QLatin1Char('\n')).toHtmlEscaped() + QStringLiteral("</code></pre>");
}

QString styleSheet(MarkdownConverter::Theme theme)
{
    const bool dark = theme == MarkdownConverter::Theme::dark;
    const QString text = dark ? QStringLiteral("#e0e0e0") : QStringLiteral("#333");
    const QString background = dark ? QStringLiteral("#1e1e1e") : QStringLiteral("#ffffff");
    const QString codeBackground = dark ? QStringLiteral("#2d2d2d") : QStringLiteral("#f4f4f4");
    const QString quote = dark ? QStringLiteral("#999") : QStringLiteral("#666");
    const QString link = dark ? QStringLiteral("#4dabf7") : QStringLiteral("#0066cc");
    return QStringLiteral(
               "    <style>\n"
               "        body { font-family: sans-serif; line-height: 1.6; color: %1; background-color: %2; }\n"
               "        h1, h2, h3, h4, h5, h6 { margin-top: 12px; margin-bottom: 4px; font-weight: 600; }\n"
               "        h1 { font-size: 2em; }\n"
               "        h2 { font-size: 1.5em; }\n"
               "        h3 { font-size: 1.25em; }\n"
               "        code { background-color: %3; font-family: monospace; }\n"
               "        pre { background-color: %3; color: %1; font-family: monospace; }\n"
               "        blockquote { color: %4; }\n"
               "        a { color: %5; text-decoration: none; }\n"
               "        li { margin: 4px 0; }\n"
               "    </style>\n")
        .arg(text, background, codeBackground, quote, link);
}

} // namespace

QStringList MarkdownConverter::splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text.at(i)))
            continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QString MarkdownConverter::bodyHtml(const QString &markdown)
{
    QStringList pieces;
    const QStringList lines = splitLines(markdown);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (isFence(line)) {
            // Whatever follows the opening fence (a language, attributes) only labels the block.
            QStringList code;
            qsizetype j = i + 1;
            while (j < lines.size() && !(lines.at(j).startsWith(QLatin1String("```"))
                                         && lines.at(j).mid(3).trimmed().isEmpty()))
                code.append(lines.at(j++));
            pieces.append(codeBlock(code));
            i = j; // past the closing fence (or the end, for a fence never closed)
            continue;
        }
        pieces.append(listItem(inlineMarkup(heading(line))));
    }
    return pieces.join(QStringLiteral("<br>\n"));
}

QString MarkdownConverter::pageHtml(const QString &markdown, Theme theme)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n") + styleSheet(theme)
        + QStringLiteral("</head>\n<body>\n    ") + bodyHtml(markdown) + QStringLiteral("\n</body>\n</html>");
}

bool MarkdownConverter::opensExternally(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}
