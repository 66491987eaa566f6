// The Markdown converter of the editor's preview and PDF export, over a file from anyone.
// Input: any bytes, taken as UTF-8 text. Besides crashes, it checks that no text yields markup
// it did not ask for: every "<" of the output opens one of the converter's own tags (with only
// its own attributes), every "&" is an escape the converter wrote, and each kind of markup
// appears only when the text holds the characters that ask for it.
#include "FuzzCheck.h"

#include <ViewModels/Editor/MarkdownConverter.h>

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

const QRegularExpression &ownTag()
{
    static const QRegularExpression tag(QStringLiteral(
        "</?(?:h[1-6]|p|br|ul|ol|li|strong|em|code|pre|a)"
        "(?: href=\"[^\"<>]*\"| class=\"(?:tasks|numbered|task-list-item)\")?>"));
    return tag;
}

const QRegularExpression &ownEscape()
{
    static const QRegularExpression escape(QStringLiteral("&(?:lt|gt|amp|quot);"));
    return escape;
}

bool matchesAt(const QRegularExpression &pattern, const QString &text, qsizetype at)
{
    return pattern.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString body = MarkdownConverter::bodyHtml(markdown);

    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) == u'<')
            ZW_FUZZ_CHECK(matchesAt(ownTag(), body, i), "a \"<\" that opens no tag of the converter's own");
        else if (body.at(i) == u'&')
            ZW_FUZZ_CHECK(matchesAt(ownEscape(), body, i), "an \"&\" that is no escape of the converter's own");
    }

    // Markup of each kind only where the text asks for it.
    const auto asks = [&markdown](const char *characters) {
        for (const char *c = characters; *c; ++c)
            if (markdown.contains(QLatin1Char(*c)))
                return true;
        return false;
    };
    ZW_FUZZ_CHECK(asks("*") || !(body.contains(QLatin1String("<em>")) || body.contains(QLatin1String("<strong>"))),
                  "emphasis without an asterisk");
    ZW_FUZZ_CHECK(asks("[") || !body.contains(QLatin1String("<a ")), "a link without a bracket");
    ZW_FUZZ_CHECK(asks("#") || !body.contains(QLatin1String("<h")), "a heading without a number sign");
    ZW_FUZZ_CHECK(asks("`") || !body.contains(QLatin1String("<code>")), "code without a backtick");
    ZW_FUZZ_CHECK(asks("-*0123456789") || !body.contains(QLatin1String("<li")), "a list item without a marker");
    return 0;
}
