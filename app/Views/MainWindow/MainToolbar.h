#pragma once

#include <QToolBar>
#include <functional>

class SegmentedControl;
class MainWindowViewModel;
class QAction;
class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

/// The window's toolbar: mode logo and repository menu on the leading side; AI tool, context
/// optimisation, CLI console, mode, new spec, the mode's own actions and settings on the
/// trailing side. Presence, enabled state and texts come from ToolbarPresenter. The buttons show
/// their titles while they fit, and only their icons when the window is narrower.
class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    /// `repositoryMenu` makes the window's repository menu (MainWindowSlots) on the parent it
    /// is given.
    MainToolbar(MainWindowViewModel &model, const std::function<QWidget *(QWidget *parent)> &repositoryMenu,
                QWidget *parent = nullptr);

    void sync();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Shows the buttons' titles when they all fit in the toolbar's width, and only their
    /// icons otherwise, so no control ever moves into the overflow menu.
    void fitButtons();
    /// The mode picker and the AI tool picker in their short forms (or back).
    void setCompactPickers(bool compact);
    QAction *addButton(const QString &objectName, const QString &title, const QString &symbol, const QString &help);

    MainWindowViewModel &m_model;
    QStackedWidget *m_logo = nullptr;
    QToolButton *m_optimisation = nullptr;
    QComboBox *m_provider = nullptr;
    QList<QAction *> m_aiBlock;
    QAction *m_console = nullptr;
    SegmentedControl *m_modeBox = nullptr;
    QToolButton *m_codeMode = nullptr;
    QToolButton *m_zeltoMode = nullptr;
    QAction *m_newSpec = nullptr;
    QList<QAction *> m_codeGroup;
    QAction *m_refresh = nullptr;
    QAction *m_showDiff = nullptr;
    QList<QAction *> m_navigation;
    QAction *m_previous = nullptr;
    QLabel *m_counter = nullptr;
    QAction *m_next = nullptr;
    QAction *m_revert = nullptr;
    QList<QAction *> m_zeltoGroup;
    QAction *m_zeltoRefresh = nullptr;
    QAction *m_settings = nullptr;
    QList<QToolButton *> m_iconOnly;   ///< buttons that never show their title
    bool m_fitting = false;
};
