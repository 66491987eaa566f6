/*
 * Maps a file path to a symbol name and a colour, and on request to a drawn icon. The constructor
 * flattens the grouped table into a hash from key to icon, which the lookups afterwards only read.
 * A lookup cuts the path to its last component, lower-cases it and tries the whole name, then the
 * extension, then a short list of special names, before it settles for the default. Drawing takes
 * that answer, resolves the named colour for the light or dark appearance and leaves the rest to
 * Icons.
 */
#include "FileIconProvider.h"

#include "Icons.h"

#include <initializer_list>

namespace {

// One table row: a symbol and colour shared by several keys. A symbol may appear in more than one
// row, as "c.square" does in blue for "c" and in green for "clj".
struct Group {
    // Resolved by Icons::lookup(), so a name may carry a ".fill" part even though the tables there
    // have none.
    const char *systemName;
    NamedColor color;
    // Compared with text that icon() has already lower-cased, so a key holding a capital letter
    // would never be found.
    std::initializer_list<const char *> keys;
};

using C = NamedColor;

// Keys are lower case; some are whole file names ("package.json", "makefile") and win over the
// extension because names are looked up first. The colour belongs to the key, not the symbol.
const std::initializer_list<Group> kTable = {
    {"swift", C::orange, {"swift"}},
    {"curlybraces", C::blue, {"m", "mm"}},
    {"h.square", C::purple, {"h"}},
    {"c.square", C::blue, {"c"}},
    {"c.square.fill", C::blue, {"cpp", "cc", "cxx"}},
    {"number", C::purple, {"cs"}},
    {"cup.and.saucer", C::red, {"java"}},
    {"k.square", C::purple, {"kt"}},
    {"flame", C::yellow, {"py"}},
    {"j.square", C::yellow, {"js"}},
    {"j.square.fill", C::cyan, {"jsx"}},
    {"t.square", C::blue, {"ts"}},
    {"t.square.fill", C::cyan, {"tsx"}},
    {"r.square", C::red, {"rb"}},
    {"p.square", C::indigo, {"php"}},
    {"g.square", C::cyan, {"go"}},
    {"r.square.fill", C::orange, {"rs"}},
    {"s.square", C::red, {"scala"}},
    {"c.square", C::green, {"clj"}},
    {"l.square", C::blue, {"lua"}},
    {"p.square.fill", C::blue, {"perl"}},
    {"r.square.on.square", C::blue, {"r"}},
    {"d.square", C::blue, {"dart"}},
    {"e.square", C::green, {"elm"}},
    {"e.square.fill", C::red, {"erl"}},
    {"e.square.fill", C::purple, {"ex", "exs"}},
    {"f.square", C::blue, {"fs"}},
    {"f.square.fill", C::blue, {"fsx"}},
    {"g.square.fill", C::cyan, {"groovy"}},
    {"h.square.fill", C::purple, {"haskell", "hs"}},
    {"j.square.fill", C::purple, {"jl"}},
    {"m.square", C::orange, {"matlab"}},
    {"n.square", C::yellow, {"nim"}},
    {"p.square", C::blue, {"pas"}},
    {"p.square.fill", C::cyan, {"pl"}},
    {"p.square.on.square", C::blue, {"ps1", "psm1", "psd1"}},
    {"r.square.fill", C::red, {"rkt"}},
    {"terminal", C::green, {"sh", "bash", "zsh", "fish"}},
    {"t.square.fill", C::blue, {"tcl"}},
    {"v.square", C::blue, {"vb"}},
    {"z.square", C::orange, {"zig"}},
    {"globe", C::orange, {"html", "htm"}},
    {"paintbrush", C::blue, {"css"}},
    {"paintbrush.fill", C::pink, {"scss", "sass"}},
    {"paintbrush.pointed", C::blue, {"less"}},
    {"v.square.fill", C::green, {"vue"}},
    {"s.square.fill", C::orange, {"svelte"}},
    {"curlybraces.square", C::yellow, {"json"}},
    {"chevron.left.forwardslash.chevron.right", C::orange, {"xml"}},
    {"y.square", C::red, {"yaml", "yml"}},
    {"t.square.fill", C::gray, {"toml"}},
    {"gear", C::gray, {"ini", "conf", "config"}},
    {"key", C::yellow, {"env"}},
    {"list.bullet.rectangle", C::gray, {"properties"}},
    {"doc.text", C::blue, {"md", "markdown"}},
    {"doc.text.fill", C::blue, {"rst"}},
    {"doc.plaintext", C::gray, {"txt"}},
    {"doc.text.magnifyingglass", C::brown, {"log"}},
    {"doc.richtext", C::blue, {"adoc", "doc"}},
    {"textformat", C::green, {"tex"}},
    {"hammer", C::green, {"gradle"}},
    {"hammer.fill", C::red, {"cmake"}},
    {"hammer", C::red, {"make", "makefile", "rakefile"}},
    {"shippingbox", C::blue, {"dockerfile", "docker"}},
    {"cube", C::red, {"podfile"}},
    {"diamond", C::red, {"gemfile"}},
    {"shippingbox.fill", C::green, {"package.json"}},
    {"shippingbox.fill", C::orange, {"cargo.toml"}},
    {"cylinder", C::orange, {"sql"}},
    {"cylinder.fill", C::blue, {"sqlite"}},
    {"cylinder.split.1x2", C::gray, {"db"}},
    {"photo", C::green, {"png", "jpg", "jpeg", "webp", "bmp"}},
    {"photo.on.rectangle", C::green, {"gif"}},
    {"photo.artframe", C::yellow, {"svg"}},
    {"photo.fill", C::blue, {"ico"}},
    {"photo.stack", C::green, {"tiff"}},
    {"photo.on.rectangle.angled", C::blue, {"psd"}},
    {"paintpalette", C::orange, {"ai"}},
    {"diamond", C::yellow, {"sketch"}},
    {"archivebox", C::yellow, {"zip"}},
    {"archivebox", C::gray, {"tar", "gz"}},
    {"archivebox.fill", C::purple, {"7z", "rar"}},
    {"app", C::blue, {"exe", "app"}},
    {"opticaldisc", C::blue, {"dmg"}},
    {"shippingbox.and.arrow.backward", C::blue, {"pkg"}},
    {"shippingbox.and.arrow.backward", C::red, {"deb", "rpm"}},
    {"doc.fill", C::red, {"pdf"}},
    {"tablecells", C::green, {"csv"}},
    {"tablecells.fill", C::green, {"xls", "xlsx"}},
    {"rectangle.split.3x1", C::red, {"ppt"}},
    {"rectangle.split.3x1.fill", C::red, {"pptx"}},
    {"doc.richtext.fill", C::blue, {"docx"}},
    {"eye.slash", C::gray, {"gitignore"}},
    {"checklist", C::gray, {"gitattributes"}},
    {"checkmark.shield", C::green, {"license"}},
    {"book", C::blue, {"readme"}},
    {"drop", C::red, {"gulpfile"}},
    {"ant", C::orange, {"gruntfile"}},
    {"cube.transparent", C::blue, {"webpack"}},
    {"doc", C::gray, {""}}, // the default, also found by a name without an extension
};

// Names that reach a stem key only by their whole name (their extension is no key).
// Other special names ("gulpfile.js", "readme.md", ".gitignore") are already decided by
// the name or extension lookups before this list is consulted.
const std::initializer_list<std::pair<const char *, const char *>> kSpecialNames = {
    {"gulpfile.coffee", "gulpfile"},
    {"gruntfile.coffee", "gruntfile"},
};

// Slashes at the end go first, so a folder given as "/src/app/" yields "app" and not an empty
// name. The loop stops at one character, which leaves "/" in place, and the cut after it then
// gives an empty name.
QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and a bare file name comes
    // back whole.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

// Inserts one hash entry per key, so a row with three keys gives three equal icons. Inserting an
// existing key replaces its value: if two rows shared a key, the later row would win.
FileIconProvider::FileIconProvider()
{
    for (const Group &group : kTable)
        for (const char *key : group.keys)
            m_map.insert(QString::fromLatin1(key), FileIcon{QString::fromLatin1(group.systemName), group.color});
}

// Must stay equal to the table's last row, since names that match nothing can end at either of the
// two.
FileIcon FileIconProvider::defaultIcon()
{
    return FileIcon{QStringLiteral("doc"), NamedColor::gray};
}

FileIcon FileIconProvider::icon(const QString &path) const
{
    const QString name = lastComponent(path).toLower();
    // The last dot decides: "backup.tar.gz" is looked up as "gz", and ".gitignore", whose dot is
    // at 0, as "gitignore".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);

    // Gives "package.json" its own green box where "tsconfig.json" falls through to the "json"
    // row. Extension keys match here as well, so a file or folder called just "java" gets the Java
    // symbol.
    if (const auto it = m_map.constFind(name); it != m_map.cend())
        return *it;
    if (const auto it = m_map.constFind(ext); it != m_map.cend())
        return *it;
    // Both names get this far because "coffee" is no key. The second string of a pair must be a
    // key of the table, or value() would return an icon with an empty symbol name.
    for (const auto &[special, key] : kSpecialNames)
        if (name == QLatin1String(special))
            return m_map.value(QString::fromLatin1(key));
    return defaultIcon();
}

// The appearance changes only the shade of the colour; the choice of symbol is the same for light
// and dark.
QIcon FileIconProvider::iconImage(const QString &path, int size, bool darkAppearance) const
{
    const FileIcon fileIcon = icon(path);
    return Icons::icon(fileIcon.systemName, namedColorValue(fileIcon.color, darkAppearance), size);
}
