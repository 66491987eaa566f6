#pragma once

#include <QList>
#include <QString>
#include <optional>

/// One template of the catalogue: what its tile shows and the key the spec writer turns into a
/// template text.
struct SpecTemplate {
    QString name;         ///< shown on the tile
    QString iconName;     ///< symbol name
    QString templateName; ///< the key ("bug-fix")
    bool operator==(const SpecTemplate &) const = default;
};

/// A category of templates, in display order.
struct SpecCategory {
    QString name;
    QString iconName;
    QList<SpecTemplate> templates;
    bool operator==(const SpecCategory &) const = default;
};

/// The fixed catalogue of six categories and twenty templates that the create-spec and
/// customisation dialogs pick from. Keys are unique, so a template is recognised by its key
/// wherever it is shown. Built once; read from any thread.
class SpecCatalogue {
public:
    static const QList<SpecCategory> &allCategories();

    /// The key a creation without a chosen template uses.
    static QString defaultKey() { return QStringLiteral("default-spec"); }

    /// The category and template of `key`; nullopt for a key not in the catalogue.
    static std::optional<std::pair<SpecCategory, SpecTemplate>> find(const QString &key);

    /// The template text's place among the resources: "<Category>/<key>.md" for a catalogue
    /// key, nullopt for any other key (the default template is used for those).
    static std::optional<QString> resourcePath(const QString &key);
};
