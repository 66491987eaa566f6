#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

/// The bar above the detail pane: a home button, one crumb per folder from the repository
/// down to the selected file, and a button that hides the bar (remembered in
/// "ShowBreadcrumbBar"). Only the file crumb is clickable.
class BreadcrumbBar : public QWidget {
    Q_OBJECT
public:
    explicit BreadcrumbBar(QWidget *parent = nullptr);

    /// Shows the crumbs of `filePath` (absolute; empty for none) inside `repositoryPath`.
    void setPath(const QString &filePath, const QString &repositoryPath);
    /// The crumb texts now shown, in order.
    QStringList crumbTexts() const;

Q_SIGNALS:
    /// Home: clear the selection. The file crumb: select `path` again.
    void selectedFileRequested(const QString &path);
    /// The hide button was pressed; the window hides the bar and remembers it.
    void visibilityToggled(bool visible);

private:
    QHBoxLayout *m_crumbs;
    QToolButton *m_hide;
    QList<QToolButton *> m_crumbButtons;
};
