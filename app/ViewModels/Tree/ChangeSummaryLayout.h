#pragma once

#include <QObject>

class Preferences;

/// How the sidebar's change summary is laid out, kept between runs and shared by every
/// window: whether it is expanded, and the height its resize handle gave the list. A height
/// stored anywhere (a drag in another window) is signalled, so every panel follows it.
class ChangeSummaryLayout : public QObject {
    Q_OBJECT
public:
    explicit ChangeSummaryLayout(Preferences &prefs, QObject *parent = nullptr);

    /// The stored list height (200 when none is stored).
    double height() const;
    /// Stores `height` as a drag gives it (FileChangeSummaryPresenter::heightDuringDrag).
    void setHeight(double height);
    bool isExpanded() const;
    void setExpanded(bool expanded);

Q_SIGNALS:
    void heightChanged();

private:
    Preferences &m_prefs;
};
