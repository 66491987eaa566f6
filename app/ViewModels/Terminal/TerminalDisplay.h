#pragma once

#include <QColor>
#include <QFont>
#include <QObject>

class Preferences;

/// What the terminal panel shows that the settings decide: the toolbar's provider its prompt
/// names, and the colours and font of its text. The colours and font are read at each call, so
/// a change shows in what is drawn next; the two changes the panel redraws for are signalled.
class TerminalDisplay : public QObject {
    Q_OBJECT
public:
    /// The keys that take the keyboard out of the terminal panel, whose Tab belongs to the
    /// shell's line; Shift+Tab from the control after it comes back.
    static QString leaveKeysText() { return QStringLiteral("Ctrl+Tab or Ctrl+Shift+Tab"); }

    explicit TerminalDisplay(Preferences &prefs, QObject *parent = nullptr);

    /// The toolbar's provider ("claude-code" until one is chosen).
    QString provider() const;
    QColor background() const;
    QColor text() const;
    QColor error() const;
    QFont font() const;

Q_SIGNALS:
    void backgroundChanged();
    void providerChanged(const QString &provider);

private:
    Preferences &m_prefs;
};
