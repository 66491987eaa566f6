/*
 * Turns a dotted symbol name such as "doc.text.fill" into a QIcon. The name is first resolved to
 * either a short text in a shape or a pair of icon theme names. An icon the current theme has is
 * returned as it is; everything else is painted here, at single and double resolution and in an
 * enabled and a faded disabled look. Painted icons are kept in a cache that only the GUI thread
 * reads and fills, so repeated requests for the same symbol, colour and size cost one hash lookup.
 */
#include "Icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QThread>

namespace {

// Two theme names to try in order. A null fallback means there is no second choice, and lookup()
// turns it into an empty string.
struct ThemeNames {
    const char *name;
    const char *fallback;
};

// Names from the freedesktop icon naming specification, so every theme has most of them.
const QHash<QString, ThemeNames> &themeTable()
{
    // Built on the first call and kept until the program ends, so callers may hold iterators into
    // it. Keys are written without a "fill" part, because lookup() strips it before searching; a
    // key containing one could never match.
    static const QHash<QString, ThemeNames> table = {
        // files and documents
        {QStringLiteral("doc"), {"text-x-generic", nullptr}},
        {QStringLiteral("doc.text"), {"text-x-generic", nullptr}},
        {QStringLiteral("doc.plaintext"), {"text-plain", "text-x-generic"}},
        {QStringLiteral("doc.richtext"), {"x-office-document", "text-x-generic"}},
        {QStringLiteral("doc.text.magnifyingglass"), {"text-x-log", "text-x-generic"}},
        {QStringLiteral("doc.text.image"), {"image-x-generic", "text-x-generic"}},
        {QStringLiteral("doc.badge.plus"), {"document-new", "text-x-generic"}},
        {QStringLiteral("doc.on.doc"), {"edit-copy", "text-x-generic"}},
        {QStringLiteral("book"), {"help-contents", "text-x-generic"}},
        {QStringLiteral("globe"), {"text-html", "applications-internet"}},
        {QStringLiteral("terminal"), {"utilities-terminal", "text-x-script"}},
        {QStringLiteral("gear"), {"emblem-system", "preferences-system"}},
        {QStringLiteral("gearshape"), {"emblem-system", "preferences-system"}},
        {QStringLiteral("key"), {"dialog-password", "emblem-readonly"}},
        {QStringLiteral("photo"), {"image-x-generic", nullptr}},
        {QStringLiteral("photo.on.rectangle"), {"image-x-generic", nullptr}},
        {QStringLiteral("photo.artframe"), {"image-x-generic", nullptr}},
        {QStringLiteral("photo.stack"), {"image-x-generic", nullptr}},
        {QStringLiteral("photo.on.rectangle.angled"), {"image-x-generic", nullptr}},
        {QStringLiteral("photo.badge.exclamationmark"), {"image-missing", "dialog-warning"}},
        {QStringLiteral("paintpalette"), {"applications-graphics", "image-x-generic"}},
        {QStringLiteral("archivebox"), {"package-x-generic", nullptr}},
        {QStringLiteral("shippingbox"), {"package-x-generic", nullptr}},
        {QStringLiteral("shippingbox.and.arrow.backward"), {"package-x-generic", nullptr}},
        {QStringLiteral("cube"), {"package-x-generic", nullptr}},
        {QStringLiteral("app"), {"application-x-executable", nullptr}},
        {QStringLiteral("opticaldisc"), {"media-optical", nullptr}},
        {QStringLiteral("tablecells"), {"x-office-spreadsheet", nullptr}},
        {QStringLiteral("rectangle.split.3x1"), {"x-office-presentation", nullptr}},
        {QStringLiteral("cylinder"), {"drive-harddisk", nullptr}},
        {QStringLiteral("cylinder.split.1x2"), {"drive-harddisk", nullptr}},
        {QStringLiteral("textformat"), {"font-x-generic", "text-x-generic"}},
        {QStringLiteral("hammer"), {"applications-development", "text-x-script"}},
        {QStringLiteral("folder"), {"folder", nullptr}},
        {QStringLiteral("folder.badge.plus"), {"folder-new", "folder"}},
        {QStringLiteral("folder.badge.questionmark"), {"folder", nullptr}},
        {QStringLiteral("house"), {"user-home", "go-home"}},
        {QStringLiteral("externaldrive.badge.plus"), {"drive-harddisk", nullptr}},
        // actions
        {QStringLiteral("arrow.clockwise"), {"view-refresh", nullptr}},
        {QStringLiteral("arrow.up"), {"go-up", nullptr}},
        {QStringLiteral("arrow.down"), {"go-down", nullptr}},
        {QStringLiteral("arrow.up.circle"), {"go-up", nullptr}},
        {QStringLiteral("arrow.down.circle"), {"go-down", nullptr}},
        {QStringLiteral("arrow.uturn.backward"), {"edit-undo", nullptr}},
        {QStringLiteral("arrow.left.arrow.right"), {"view-dual", "object-flip-horizontal"}},
        {QStringLiteral("arrow.up.arrow.down"), {"view-sort", "object-flip-vertical"}},
        {QStringLiteral("arrow.triangle.branch"), {"vcs-branch", "media-playlist-shuffle"}},
        {QStringLiteral("arrow.up.right.square"), {"window-new", "go-next"}},
        {QStringLiteral("arrow.up.forward.circle"), {"go-next", nullptr}},
        {QStringLiteral("clock.arrow.circlepath"), {"document-open-recent", "appointment-soon"}},
        {QStringLiteral("chevron.up"), {"go-up", nullptr}},
        {QStringLiteral("chevron.down"), {"go-down", nullptr}},
        {QStringLiteral("chevron.left"), {"go-previous", nullptr}},
        {QStringLiteral("chevron.right"), {"go-next", nullptr}},
        {QStringLiteral("plus"), {"list-add", nullptr}},
        {QStringLiteral("plus.circle"), {"list-add", nullptr}},
        {QStringLiteral("plus.square"), {"list-add", nullptr}},
        {QStringLiteral("minus.circle"), {"list-remove", nullptr}},
        {QStringLiteral("xmark"), {"window-close", "process-stop"}},
        {QStringLiteral("xmark.circle"), {"process-stop", "window-close"}},
        {QStringLiteral("trash"), {"user-trash", "edit-delete"}},
        {QStringLiteral("square.and.arrow.down"), {"document-save", nullptr}},
        {QStringLiteral("square.and.arrow.up"), {"document-send", "mail-send"}},
        {QStringLiteral("magnifyingglass"), {"edit-find", "system-search"}},
        {QStringLiteral("plus.magnifyingglass"), {"zoom-in", nullptr}},
        {QStringLiteral("minus.magnifyingglass"), {"zoom-out", nullptr}},
        {QStringLiteral("pencil"), {"document-edit", "accessories-text-editor"}},
        {QStringLiteral("pencil.circle"), {"document-edit", "accessories-text-editor"}},
        {QStringLiteral("mic"), {"audio-input-microphone", "media-record"}},
        {QStringLiteral("wand.and.stars"), {"tools-wizard", "system-run"}},
        {QStringLiteral("wrench.and.screwdriver"), {"applications-engineering", "preferences-system"}},
        {QStringLiteral("rectangle.split.2x1"), {"view-split-left-right", "view-dual"}},
        {QStringLiteral("text.justify"), {"format-justify-fill", nullptr}},
        {QStringLiteral("link.circle"), {"insert-link", nullptr}},
        {QStringLiteral("bolt"), {"system-run", nullptr}},
        // status
        {QStringLiteral("exclamationmark.triangle"), {"dialog-warning", nullptr}},
        {QStringLiteral("info.circle"), {"dialog-information", "help-about"}},
        {QStringLiteral("questionmark.circle"), {"help-about", "dialog-question"}},
        {QStringLiteral("checkmark.circle"), {"emblem-default", "dialog-ok"}},
        {QStringLiteral("checkmark.seal"), {"emblem-default", "dialog-ok"}},
        {QStringLiteral("checkmark.shield"), {"security-high", "emblem-default"}},
        {QStringLiteral("lock.shield"), {"security-high", "dialog-password"}},
        {QStringLiteral("checkmark.square"), {"checkbox-checked", "emblem-default"}},
        {QStringLiteral("eye.slash"), {"view-hidden", "emblem-unreadable"}},
        {QStringLiteral("star"), {"emblem-favorite", "starred"}},
        {QStringLiteral("person"), {"avatar-default", "system-users"}},
        {QStringLiteral("person.circle"), {"avatar-default", "system-users"}},
        {QStringLiteral("message.circle"), {"mail-message-new", "internet-chat"}},
        {QStringLiteral("megaphone"), {"mail-send", nullptr}},
        {QStringLiteral("briefcase"), {"applications-office", nullptr}},
        {QStringLiteral("chart.line.uptrend.xyaxis"), {"utilities-system-monitor", nullptr}},
        {QStringLiteral("square"), {"checkbox", nullptr}},
        {QStringLiteral("sparkles"), {"tools-wizard", "system-run"}},
        {QStringLiteral("brain"), {"applications-science", nullptr}},
        {QStringLiteral("cpu"), {"cpu", "computer"}},
    };
    return table;
}

// Symbols that say what they mean by a short text better than any theme icon would.
const QHash<QString, QString> &glyphTable()
{
    // Consulted before the theme table, so a symbol listed here is drawn as text even if the theme
    // has a fitting icon. The keys carry no "fill" part here either.
    static const QHash<QString, QString> table = {
        {QStringLiteral("curlybraces"), QStringLiteral("{}")},
        {QStringLiteral("curlybraces.square"), QStringLiteral("{}")},
        {QStringLiteral("number"), QStringLiteral("#")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("</>")},
        {QStringLiteral("swift"), QStringLiteral("S")},
        {QStringLiteral("cup.and.saucer"), QStringLiteral("J")},
        {QStringLiteral("flame"), QStringLiteral("Py")},
        {QStringLiteral("paintbrush"), QStringLiteral("C")},
        {QStringLiteral("paintbrush.pointed"), QStringLiteral("L")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("≡")},
        {QStringLiteral("checklist"), QStringLiteral("✓")},
        {QStringLiteral("diamond"), QStringLiteral("◆")},
        {QStringLiteral("drop"), QStringLiteral("G")},
        {QStringLiteral("ant"), QStringLiteral("G")},
        {QStringLiteral("cube.transparent"), QStringLiteral("W")},
    };
    return table;
}

// Removes each part that is exactly "fill", wherever it stands, and reports whether there was one:
// "c.square.fill" becomes "c.square" with `filled` true. Parts that merely contain the word, such
// as "filled", stay. `filled` is written without a check and must not be null.
QString withoutFill(const QString &symbol, bool *filled)
{
    QStringList parts = symbol.split(u'.');
    *filled = parts.removeAll(QStringLiteral("fill")) > 0;
    return parts.join(u'.');
}

} // namespace

// Tries the letter shapes, then the glyph table, then the theme table, and the first match
// decides. A result carries either a glyph or theme names, never both, and icon() relies on that
// to tell what has to be painted.
SymbolIcon Icons::lookup(const QString &symbol)
{
    SymbolIcon result;
    const QString base = withoutFill(symbol, &result.filled);

    // "c.square", "1.circle", "r.square.on.square": a letter or digit in a shape.
    static const QRegularExpression letterShape(QStringLiteral("^([a-z0-9])\\.(square|circle)(\\..*)?$"));
    // "h.square.fill" arrives as "h.square" and gives a filled square with "H". For
    // "r.square.on.square" the first shape counts and the tail is ignored. The first part must be
    // a single character, so "plus.circle" goes on to the tables.
    if (const auto match = letterShape.match(base); match.hasMatch()) {
        result.glyph = match.captured(1).toUpper();
        result.shape = match.captured(2) == QLatin1String("square") ? SymbolIcon::Shape::square
                                                                   : SymbolIcon::Shape::circle;
        return result;
    }
    // Only the whole name counts here, with no shortening. "cube.transparent" therefore gets its
    // "W" before the search below could cut it down to "cube".
    if (const auto glyph = glyphTable().constFind(base); glyph != glyphTable().cend()) {
        result.glyph = *glyph;
        // "curlybraces.square" puts the braces in a square, while "curlybraces" stands alone
        // without an outline.
        result.shape = base.endsWith(QLatin1String(".square")) ? SymbolIcon::Shape::square : SymbolIcon::Shape::glyph;
        return result;
    }
    // Drops parts from the right until a name is known: "person.crop.circle" is tried as such,
    // then as "person.crop", then as "person", which is in the table. The longest known name wins,
    // so "folder.badge.plus" keeps its own icon and does not become a plain folder.
    QString candidate = base;
    while (!candidate.isEmpty()) {
        if (const auto it = themeTable().constFind(candidate); it != themeTable().cend()) {
            result.themeName = QString::fromLatin1(it->name);
            result.fallbackName = it->fallback ? QString::fromLatin1(it->fallback) : QString();
            return result;
        }
        const qsizetype dot = candidate.lastIndexOf(u'.');
        // Once no dot is left the candidate becomes empty, which ends the loop for names whose
        // first part is unknown too.
        candidate = dot < 0 ? QString() : candidate.left(dot);
    }
    // Nothing matched: only the fallback is set, so the theme's generic file icon is used where it
    // exists, and otherwise the symbol is painted without a glyph.
    result.fallbackName = QStringLiteral("text-x-generic");
    return result;
}

namespace {

// Paints in logical units of `size` by `size`. For size 16 and a ratio of 2 the pixmap has 32 by
// 32 device pixels, and setting the ratio before the painter opens lets the same coordinates serve
// both resolutions.
QPixmap drawSymbol(const SymbolIcon &symbol, const QColor &tint, int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the edge of the box, so half of its width falls outside; the inset
    // of one unit leaves room for it.
    const QRectF box = QRectF(0, 0, size, size).adjusted(1, 1, -1, -1);
    // The line grows with the icon: 1 unit up to size 14, about 1.14 at 16 and 2 at 28.
    const qreal stroke = qMax<qreal>(1.0, size / 14.0);
    painter.setPen(QPen(tint, stroke));
    painter.setBrush(symbol.filled ? QBrush(tint) : Qt::NoBrush);

    switch (symbol.shape) {
    case SymbolIcon::Shape::square:
        painter.drawRoundedRect(box, size * 0.2, size * 0.2);
        break;
    case SymbolIcon::Shape::circle:
        painter.drawEllipse(box);
        break;
    // A sheet with its top right corner cut off. At size 16 the box is 14 wide, the sides move in
    // by 1.92 each, which leaves a page 10.16 wide, and the cut takes 4.8 from the top and the
    // right edge.
    case SymbolIcon::Shape::page: {
        const qreal fold = size * 0.3;
        const QRectF page = box.adjusted(size * 0.12, 0, -size * 0.12, 0);
        QPainterPath path;
        path.moveTo(page.topLeft());
        path.lineTo(page.right() - fold, page.top());
        path.lineTo(page.right(), page.top() + fold);
        path.lineTo(page.bottomRight());
        path.lineTo(page.bottomLeft());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    // No outline and so nothing to fill: "paintbrush" and "paintbrush.fill" come out alike when
    // the tint is the same.
    case SymbolIcon::Shape::glyph:
        break;
    }

    if (!symbol.glyph.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        // Longer texts get smaller letters to fit the width: at size 16 a single letter is 10
        // pixels high, "Py" or "</>" 8. The minimum of 6 takes effect in small icons, where size 8
        // would give "Py" only 4.
        font.setPixelSize(qMax(6, int(size * (symbol.glyph.size() > 1 ? 0.5 : 0.65))));
        painter.setFont(font);
        // A filled shape carries its letter cut out in the background colour.
        painter.setPen(symbol.filled && symbol.shape != SymbolIcon::Shape::glyph
                           ? QGuiApplication::palette().color(QPalette::Base)
                           : tint);
        // Centred in the full square, not in the inset box, which gives wide texts the extra room;
        // the centre is the same.
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, symbol.glyph);
    }
    return pixmap;
}

} // namespace

// A theme icon comes back without the tint or the size, which apply only to painted symbols.
// Symbols with a glyph have no theme names, so they pass both checks and are painted under every
// theme.
QIcon Icons::icon(const QString &symbol, const QColor &tint, int size)
{
    const SymbolIcon resolved = lookup(symbol);
    if (!resolved.themeName.isEmpty() && QIcon::hasThemeIcon(resolved.themeName))
        return QIcon::fromTheme(resolved.themeName);
    if (!resolved.fallbackName.isEmpty() && QIcon::hasThemeIcon(resolved.fallbackName))
        return QIcon::fromTheme(resolved.fallbackName);
    // An invalid colour stands for the palette's text colour. It is resolved before the cache key
    // is built, so a changed text colour leads to a new drawing and not to the old one.
    const QColor color = tint.isValid() ? tint : QGuiApplication::palette().color(QPalette::Text);
    // Toolbars set their icons on every refresh; drawing four pixmaps each time held the window
    // up for tens of milliseconds. Pixmaps belong to the GUI thread, and so does the cache; it is
    // never freed, as pixmaps may not outlive the application object.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // Creating the hash is safe from several threads, as a local static is initialised once, but
    // its contents are not locked. Each access must stay behind the guiThread check; other threads
    // paint a new icon on every call.
    static auto *const drawnIcons = new QHash<QString, QIcon>;
    // Holds what the caller can vary: symbol, colour with its alpha at 16 bits a channel, and
    // size. The line breaks keep neighbouring parts from running together. The pixel ratio is left
    // out because each icon carries both resolutions. Every new combination adds an entry that
    // stays.
    const QString key = symbol + QLatin1Char('\n') + QString::number(color.rgba64(), 16) + QLatin1Char('\n')
        + QString::number(size);
    if (guiThread) {
        const auto it = drawnIcons->constFind(key);
        if (it != drawnIcons->constEnd())
            return *it;
    }
    QIcon drawn;
    // Two resolutions let QIcon choose a sharp pixmap on normal and on high-density screens
    // without scaling up the small one.
    drawn.addPixmap(drawSymbol(resolved, color, size, 1.0));
    drawn.addPixmap(drawSymbol(resolved, color, size, 2.0));
    // The style's own disabled look greys a pixmap's colours, which leaves a white symbol (the
    // dark theme's) as bright as an enabled one: a disabled symbol is drawn faded instead.
    QColor faded = color;
    // Scales the tint's own alpha: an opaque colour drops to 0.35, and one at 0.5 to 0.175, so a
    // translucent tint stays fainter than an opaque one when disabled.
    faded.setAlphaF(color.alphaF() * 0.35f);
    drawn.addPixmap(drawSymbol(resolved, faded, size, 1.0), QIcon::Disabled);
    drawn.addPixmap(drawSymbol(resolved, faded, size, 2.0), QIcon::Disabled);
    // Stored only when all four pixmaps are in, so a cached icon has its disabled look as well.
    if (guiThread)
        drawnIcons->insert(key, drawn);
    return drawn;
}
