#include "MarkdownConverter.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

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

// What one line of text became: its kind decides the block it joins.
enum class LineKind { blank, text, heading, bullet, task, numbered, code };

struct Line {
    LineKind kind = LineKind::text;
    QString html;   // the escaped, marked-up content (for an item: without its marker)
    QString number; // a numbered item's number as written
};

// `line` is already escaped: the prefixes tested here hold no character escaping changes.
std::optional<QString> heading(const QString &line)
{
    for (int level = 6; level >= 1; --level) {
        const QString prefix = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
        if (line.startsWith(prefix)) {
            const QString tag = QStringLiteral("h%1").arg(level);
            return QLatin1Char('<') + tag + QLatin1Char('>') + line.mid(prefix.size()) + QStringLiteral("</") + tag
                + QLatin1Char('>');
        }
    }
    return std::nullopt;
}

// A link address holds text only: markup the emphasis passes put into it is taken out again,
// and its quotes were escaped with the rest of the line, so it cannot leave its attribute.
QString linkAddress(QString address)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return address.remove(tag);
}

// Lines longer than this are shown without emphasis, code spans and links: the patterns below
// try every opening bracket or asterisk against the rest of the line, which for a line of
// megabytes of brackets is minutes of work.
constexpr qsizetype inlineMarkupLimit = 10'000;

QString inlineMarkup(QString line)
{
    if (line.size() > inlineMarkupLimit)
        return line;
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
    QString linked;
    qsizetype done = 0;
    for (auto it = link.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        linked += QStringView(line).mid(done, match.capturedStart() - done);
        linked += QStringLiteral("<a href=\"") + linkAddress(match.captured(2)) + QStringLiteral("\">")
            + match.captured(1) + QStringLiteral("</a>");
        done = match.capturedEnd();
    }
    linked += QStringView(line).mid(done);
    return linked;
}

Line classify(const QString &line)
{
    if (line.trimmed().isEmpty())
        return {LineKind::blank, {}, {}};
    const QString escaped = line.toHtmlEscaped();
    if (const std::optional<QString> h = heading(escaped))
        return {LineKind::heading, inlineMarkup(*h), {}};
    const QString marked = inlineMarkup(escaped);
    // The rich-text browser draws no form controls: a ballot box shows the state instead.
    if (marked.startsWith(QLatin1String("- [ ] ")))
        return {LineKind::task, QStringLiteral("\u2610 ") + marked.mid(6), {}};
    if (marked.startsWith(QLatin1String("- [x] ")))
        return {LineKind::task, QStringLiteral("\u2611 ") + marked.mid(6), {}};
    if (marked.startsWith(QLatin1String("- ")) || marked.startsWith(QLatin1String("* ")))
        return {LineKind::bullet, marked.mid(2), {}};
    static const QRegularExpression ordered(QStringLiteral("^(\\d+)\\. "));
    const QRegularExpressionMatch match = ordered.match(marked);
    if (match.hasMatch())
        return {LineKind::numbered, marked.mid(match.capturedLength()), match.captured(1)};
    return {LineKind::text, marked, {}};
}

bool isList(LineKind kind)
{
    return kind == LineKind::bullet || kind == LineKind::task || kind == LineKind::numbered;
}

// One list: the items of a run. Numbered items that count 1, 2, 3… are an ordered list, which
// draws the numbers itself; any other numbering is kept as written, since the browser's lists
// can only start at one.
QString listHtml(LineKind kind, const QList<Line> &items)
{
    bool counts = true;
    for (qsizetype i = 0; i < items.size() && counts; ++i)
        counts = items.at(i).number == QString::number(i + 1);
    QString html;
    if (kind == LineKind::numbered && counts)
        html = QStringLiteral("<ol>");
    else if (kind == LineKind::numbered)
        html = QStringLiteral("<ul class=\"numbered\">");
    else if (kind == LineKind::task)
        html = QStringLiteral("<ul class=\"tasks\">");
    else
        html = QStringLiteral("<ul>");
    for (const Line &item : items) {
        html += kind == LineKind::task ? QStringLiteral("<li class=\"task-list-item\">") : QStringLiteral("<li>");
        if (kind == LineKind::numbered && !counts)
            html += item.number + QStringLiteral(". ");
        html += item.html + QStringLiteral("</li>");
    }
    return html + (kind == LineKind::numbered && counts ? QStringLiteral("</ol>") : QStringLiteral("</ul>"));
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
    // Written for the rich-text browser, which knows a subset of CSS: block margins in pixels
    // rather than collapsing ones, line height as a percentage, and the list style on the
    // list, not on its items. The page margin is the document's own (see the preview and the
    // PDF export); body padding is not read.
    return QStringLiteral(
               "    <style>\n"
               "        body { font-family: sans-serif; color: %1; background-color: %2; }\n"
               "        p { margin-top: 0px; margin-bottom: 10px; line-height: 130%; }\n"
               "        h1, h2, h3, h4, h5, h6 { margin-top: 16px; margin-bottom: 6px; font-weight: 600; }\n"
               "        h1 { font-size: 1.8em; }\n"
               "        h2 { font-size: 1.45em; }\n"
               "        h3 { font-size: 1.2em; }\n"
               "        ul, ol { margin-top: 0px; margin-bottom: 10px; }\n"
               "        li { margin-top: 2px; margin-bottom: 2px; line-height: 130%; }\n"
               "        ul.tasks, ul.numbered { list-style-type: none; }\n"
               "        code { background-color: %3; font-family: monospace; }\n"
               "        pre { background-color: %3; color: %1; font-family: monospace; margin-top: 0px; "
               "margin-bottom: 10px; }\n"
               "        blockquote { color: %4; }\n"
               "        a { color: %5; text-decoration: none; }\n"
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
    // Every line classified first (a fenced block is one line of kind code), then runs of one
    // kind joined into their block.
    QList<Line> classified;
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
            classified.append({LineKind::code, codeBlock(code), {}});
            i = j; // past the closing fence (or the end, for a fence never closed)
            continue;
        }
        classified.append(classify(line));
    }

    QStringList blocks;
    for (qsizetype i = 0; i < classified.size();) {
        const LineKind kind = classified.at(i).kind;
        if (kind == LineKind::blank) {
            ++i;
            continue;
        }
        if (kind == LineKind::heading || kind == LineKind::code) {
            blocks.append(classified.at(i++).html);
            continue;
        }
        QList<Line> run;
        for (; i < classified.size(); ++i) {
            const LineKind next = classified.at(i).kind;
            if (next == LineKind::blank && isList(kind)) {
                // Blank lines between items of one kind keep the list going.
                qsizetype j = i;
                while (j < classified.size() && classified.at(j).kind == LineKind::blank)
                    ++j;
                if (j < classified.size() && classified.at(j).kind == kind) {
                    i = j - 1;
                    continue;
                }
            }
            if (next != kind)
                break;
            run.append(classified.at(i));
        }
        if (isList(kind)) {
            blocks.append(listHtml(kind, run));
        } else {
            QStringList texts;
            for (const Line &line : run)
                texts.append(line.html);
            blocks.append(QStringLiteral("<p>") + texts.join(QStringLiteral("<br>")) + QStringLiteral("</p>"));
        }
    }
    return blocks.join(QLatin1Char('\n'));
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
