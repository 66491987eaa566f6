#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Preferences;

/// The look of the terminal panel: a named colour profile or custom colours, and the font size.
///
/// Everything is read from the preferences each time it is asked for, so a change made anywhere
/// (an import, another window's sheet) shows at once; every change is stored at once. Picking a
/// named profile writes its two colours; picking "custom", or a colour, leaves the others alone.
class CliProfilesModel : public QObject {
    Q_OBJECT
public:
    struct Profile {
        QString name;            ///< stored under "cliProfile"
        QString label;
        QString textColor;       ///< #RRGGBB; empty for "custom"
        QString backgroundColor; ///< #RRGGBB; empty for "custom"
    };
    /// The profiles in the picker's order, "custom" last.
    static const QList<Profile> &profiles();
    static const QStringList &previewLines();
    static constexpr int kMinFontSize = 10;
    static constexpr int kMaxFontSize = 20;

    explicit CliProfilesModel(Preferences &prefs, QObject *parent = nullptr);

    QString profile() const;
    /// The index of the stored profile in profiles(); -1 when it names none (say, after an import).
    int profileIndex() const;
    /// Stores `name` as the profile and applies it.
    void chooseProfile(const QString &name);
    /// Writes the colours of a named profile; "custom" and unknown names write nothing.
    void applyProfile(const QString &name);

    /// The colour wells show only for the custom profile.
    bool showsCustomColors() const;
    QColor textColor() const;
    QColor backgroundColor() const;
    /// Stores the colour as #RRGGBB (opacity dropped); the default when it has none.
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);

    /// The point size the terminal uses: the stored size, or 12 when it is missing, not a
    /// finite number, or not positive.
    double fontSize() const;
    /// The slider's position: fontSize() in whole points, held to the slider's range.
    int sliderValue() const;
    /// "12 pt": fontSize() cut to whole points.
    QString fontSizeText() const;
    void setFontSize(int points);

Q_SIGNALS:
    /// One of the four preferences changed, whoever changed it.
    void changed();

private:
    Preferences &m_prefs;
};
