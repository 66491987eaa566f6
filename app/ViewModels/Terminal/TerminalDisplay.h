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
