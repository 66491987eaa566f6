#include <Services/FileIconProvider.h>
#include <Services/Icons.h>

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct IconCase {
    const char *path;
    const char *symbol;
    NamedColor color;
};

void PrintTo(const IconCase &c, std::ostream *os) { *os << c.path; }

class FileIconLookup : public ::testing::TestWithParam<IconCase> {};

} // namespace

TEST_P(FileIconLookup, GivesTheEntryOfNameThenExtensionThenSpecialName)
{
    const IconCase &c = GetParam();
    const FileIcon icon = FileIconProvider().icon(QString::fromUtf8(c.path));
    EXPECT_EQ(icon.systemName, QString::fromLatin1(c.symbol));
    EXPECT_EQ(namedColorName(icon.color), namedColorName(c.color));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileIconLookup,
    ::testing::Values(
        // case is ignored for both name and extension
        IconCase{"/repo/src/Query.PY", "flame", NamedColor::yellow},
        IconCase{"Photo.JPG", "photo", NamedColor::green}, IconCase{"photo.jpg", "photo", NamedColor::green},
        IconCase{"PHOTO.Jpg", "photo", NamedColor::green},
        // whole-name keys win over the extension
        IconCase{"Makefile", "hammer", NamedColor::red}, IconCase{"build.gradle", "hammer", NamedColor::green},
        IconCase{"/w/app/package.json", "shippingbox.fill", NamedColor::green},
        IconCase{"Package.json", "shippingbox.fill", NamedColor::green},
        IconCase{"Cargo.toml", "shippingbox.fill", NamedColor::orange},
        IconCase{"config.toml", "t.square.fill", NamedColor::gray},
        IconCase{"README", "book", NamedColor::blue}, IconCase{"LICENSE", "checkmark.shield", NamedColor::green},
        IconCase{"Dockerfile", "shippingbox", NamedColor::blue},
        // the extension wins over a special name whose extension is a key
        IconCase{"README.md", "doc.text", NamedColor::blue}, IconCase{"LICENSE.md", "doc.text", NamedColor::blue},
        IconCase{"LICENSE.txt", "doc.plaintext", NamedColor::gray},
        IconCase{"gulpfile.js", "j.square", NamedColor::yellow},
        IconCase{"webpack.config.js", "j.square", NamedColor::yellow},
        IconCase{"webpack.config.ts", "t.square", NamedColor::blue},
        // special names reached only because their extension is no key
        IconCase{"gulpfile.coffee", "drop", NamedColor::red}, IconCase{"Gruntfile.coffee", "ant", NamedColor::orange},
        // the last extension counts
        IconCase{"archive.tar.gz", "archivebox", NamedColor::gray},
        // the colour belongs to the key, not the symbol
        IconCase{"App.tsx", "t.square.fill", NamedColor::cyan}, IconCase{"x.tcl", "t.square.fill", NamedColor::blue},
        // a leading dot starts the extension
        IconCase{".gitignore", "eye.slash", NamedColor::gray}, IconCase{".env", "key", NamedColor::yellow},
        // defaults: no extension and no key, unknown extension, trailing dot, empty
        IconCase{"notes", "doc", NamedColor::gray}, IconCase{"Procfile", "doc", NamedColor::gray},
        IconCase{"notes.xyz", "doc", NamedColor::gray}, IconCase{"odd.", "doc", NamedColor::gray},
        IconCase{"", "doc", NamedColor::gray},
        // a folder-like path still names its last component
        IconCase{"/repo/docs.md/", "doc.text", NamedColor::blue}));

TEST(FileIconProvider, DrawsAnIconEvenWithoutAThemeEntry)
{
    // Letter symbols are always drawn, in the entry's colour, so the tree stays readable
    // on a desktop whose theme lacks most icons.
    const QIcon icon = FileIconProvider().iconImage("main.c", 16, false);
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(16, 16).toImage();
    const QColor blue = namedColorValue(NamedColor::blue, false);
    bool sawTint = false;
    for (int y = 0; y < image.height() && !sawTint; ++y)
        for (int x = 0; x < image.width() && !sawTint; ++x)
            sawTint = image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == blue.rgb();
    EXPECT_TRUE(sawTint);
}

TEST(Icons, MapsSymbolsToThemeNamesOrDrawnGlyphs)
{
    using Shape = SymbolIcon::Shape;
    struct Row {
        const char *symbol;
        SymbolIcon expected;
    };
    const Row rows[] = {
        {"arrow.clockwise", {"view-refresh", {}, {}, Shape::page, false}},
        // ".fill" forms share the theme icon and remember that they are filled
        {"plus.circle.fill", {"list-add", {}, {}, Shape::page, true}},
        {"exclamationmark.triangle.fill", {"dialog-warning", {}, {}, Shape::page, true}},
        // unknown forms fall back to their shorter names
        {"arrow.down.circle.fill", {"go-down", {}, {}, Shape::page, true}},
        {"doc.text.below.ecg", {"text-x-generic", {}, {}, Shape::page, false}},
        // letters and digits in shapes are always drawn
        {"c.square", {{}, {}, "C", Shape::square, false}},
        {"c.square.fill", {{}, {}, "C", Shape::square, true}},
        {"r.square.on.square", {{}, {}, "R", Shape::square, false}},
        {"3.circle.fill", {{}, {}, "3", Shape::circle, true}},
        {"curlybraces.square", {{}, {}, "{}", Shape::square, false}},
        // nothing known at all: a generic page
        {"tortoise", {{}, "text-x-generic", {}, Shape::page, false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.symbol);
        const SymbolIcon got = Icons::lookup(QString::fromLatin1(row.symbol));
        EXPECT_EQ(got.themeName, row.expected.themeName);
        EXPECT_EQ(got.fallbackName, row.expected.fallbackName);
        EXPECT_EQ(got.glyph, row.expected.glyph);
        EXPECT_EQ(got.shape, row.expected.shape);
        EXPECT_EQ(got.filled, row.expected.filled);
    }
}

TEST(Icons, ADisabledSymbolIsDrawnFadedEvenInWhite)
{
    // The dark theme draws symbols white, which the style's grey for disabled leaves as bright.
    const QIcon icon = Icons::icon(QStringLiteral("c.square"), QColor(Qt::white));
    const auto brightest = [](const QImage &image) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, image.pixelColor(x, y).alpha() * image.pixelColor(x, y).value() / 255);
        return most;
    };
    const int enabled = brightest(icon.pixmap(16, 16, QIcon::Normal).toImage());
    const int disabled = brightest(icon.pixmap(16, 16, QIcon::Disabled).toImage());
    EXPECT_GE(enabled, 250);
    EXPECT_LE(disabled, enabled / 2);
}
