#pragma once

#include <QObject>
#include <functional>

class Preferences;

/// How the sidebar's change summary is laid out, kept between runs and shared by every
/// window: whether it is expanded, and the height its resize handle gave the list. A height
/// stored anywhere (a drag in another window) is signalled, so every panel follows it.
///
/// Whether the panel is expanded now belongs to the window that shows it (its
/// showFileChangeSummary); the remembered state only seeds it each time the panel comes on
/// screen, so a toggle in one window leaves the panels already shown in others as they are.
class ChangeSummaryLayout : public QObject {
    Q_OBJECT
public:
    explicit ChangeSummaryLayout(Preferences &prefs, QObject *parent = nullptr);

    /// The stored list height (200 when none is stored).
    double height() const;
    /// Stores `height` as a drag gives it (FileChangeSummaryPresenter::heightDuringDrag).
    void setHeight(double height);
    /// The remembered expanded state (true when none is stored).
    bool isExpanded() const;
    void setExpanded(bool expanded);

    /// Makes the window's flag the panel's expanded state: `read` gives it, `write` sets it.
    /// Whoever binds emits showFileChangeSummaryChanged() when the flag changes elsewhere.
    /// Unbound, the layout holds the state itself, starting from the remembered one.
    void bindShowFileChangeSummary(std::function<bool()> read, std::function<void(bool)> write);
    bool showFileChangeSummary() const;
    void setShowFileChangeSummary(bool show);

Q_SIGNALS:
    void heightChanged();
    void showFileChangeSummaryChanged();

private:
    Preferences &m_prefs;
    bool m_show;
    std::function<bool()> m_readShow;
    std::function<void(bool)> m_writeShow;
};
