#pragma once

#include <QWidget>

class Preferences;
class QStackedLayout;

/// The detail pane's placeholder while no file is selected: a welcome with "Open Repository"
/// while no repository is open (asking once how the user wants to work), else a hint to pick
/// a file.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(Preferences &prefs, QWidget *parent = nullptr);

    void setHasRepository(bool hasRepository);
    bool hasRepository() const { return m_hasRepository; }

Q_SIGNALS:
    void openRepositoryRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Preferences &m_prefs;
    bool m_hasRepository = false;
    bool m_askPending = false;
    QStackedLayout *m_stack;
};
