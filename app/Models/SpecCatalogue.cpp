/*
 * Holds the template table in one function-local static and answers key lookups by walking it.
 * allCategories() hands out the table by reference, find() scans it and returns a matching pair by
 * value, and resourcePath() builds on find() to turn a key into a relative path. Category names do
 * double duty here, as display text and as the folder part of that path, so renaming one also
 * moves where its templates are looked up.
 */
#include "SpecCatalogue.h"

const QList<SpecCategory> &SpecCatalogue::allCategories()
{
    // The first call builds the list, and C++ guarantees that concurrent first calls wait for that
    // one initialisation. Being const afterwards, it needs no lock. Each template row is name,
    // icon, key, matching the member order of SpecTemplate; all three are strings, so a swapped
    // pair would still compile.
    static const QList<SpecCategory> categories{
        {QStringLiteral("Business"), QStringLiteral("briefcase.fill"),
         {{QStringLiteral("Business Plan"), QStringLiteral("doc.text.fill"), QStringLiteral("business-plan")},
          {QStringLiteral("Pitch Deck"), QStringLiteral("play.rectangle.fill"), QStringLiteral("pitch-deck")},
          {QStringLiteral("Financial Model"), QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("financial-model")},
          {QStringLiteral("Build-a-Business"), QStringLiteral("building.2.fill"), QStringLiteral("build-business")}}},
        {QStringLiteral("Creative"), QStringLiteral("paintpalette.fill"),
         {{QStringLiteral("Logo Package"), QStringLiteral("star.square.fill"), QStringLiteral("logo-package")},
          {QStringLiteral("Branding Package"), QStringLiteral("tag.fill"), QStringLiteral("branding-package")},
          {QStringLiteral("Instagram Ad"), QStringLiteral("camera.fill"), QStringLiteral("instagram-ad")},
          {QStringLiteral("Hero Video"), QStringLiteral("video.fill"), QStringLiteral("hero-video")}}},
        {QStringLiteral("Marketing"), QStringLiteral("megaphone.fill"),
         {{QStringLiteral("AI Prospecting"), QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("ai-prospecting")},
          {QStringLiteral("Email Campaign"), QStringLiteral("envelope.fill"), QStringLiteral("email-campaign")},
          {QStringLiteral("LinkedIn Campaign"), QStringLiteral("link.circle.fill"), QStringLiteral("linkedin-campaign")},
          {QStringLiteral("Website Change"), QStringLiteral("globe"), QStringLiteral("website-change")}}},
        {QStringLiteral("Coding"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
         {{QStringLiteral("Bug Fix"), QStringLiteral("ant.fill"), QStringLiteral("bug-fix")},
          {QStringLiteral("Investigation"), QStringLiteral("magnifyingglass"), QStringLiteral("investigation")},
          {QStringLiteral("New Feature"), QStringLiteral("plus.circle.fill"), QStringLiteral("new-feature")},
          {QStringLiteral("Roadmap"), QStringLiteral("map.fill"), QStringLiteral("roadmap")},
          {QStringLiteral("Automation"), QStringLiteral("gearshape.2.fill"), QStringLiteral("automation")}}},
        {QStringLiteral("Testing"), QStringLiteral("checkmark.seal.fill"),
         {{QStringLiteral("Unit Tests"), QStringLiteral("checklist"), QStringLiteral("unit-tests")}}},
        {QStringLiteral("Documentation"), QStringLiteral("doc.text.fill"),
         {{QStringLiteral("Help Documents"), QStringLiteral("questionmark.circle.fill"), QStringLiteral("help-docs")},
          {QStringLiteral("API Specs"), QStringLiteral("curlybraces"), QStringLiteral("api-specs")}}},
    };
    return categories;
}

std::optional<std::pair<SpecCategory, SpecTemplate>> SpecCatalogue::find(const QString &key)
{
    // A linear scan in display order with an exact, case-sensitive comparison: "bug-fix" matches,
    // "Bug-Fix" does not. The first hit wins, so a duplicated key would hide the later template.
    for (const SpecCategory &category : allCategories())
        for (const SpecTemplate &t : category.templates)
            if (t.templateName == key)
                return std::make_pair(category, t);
    return std::nullopt;
}

std::optional<QString> SpecCatalogue::resourcePath(const QString &key)
{
    const auto found = find(key);
    if (!found)
        return std::nullopt;
    // For "bug-fix" the category found is "Coding", giving "Coding/bug-fix.md". The defaultKey()
    // value "default-spec" is in no category, so it has already left with nullopt above.
    return found->first.name + QLatin1Char('/') + key + QStringLiteral(".md");
}
