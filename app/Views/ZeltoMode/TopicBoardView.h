#pragma once

#include "ViewModels/ZeltoMode/TopicBoardModel.h"

#include <QWidget>

#include <optional>

class Prompter;
class QGridLayout;
class QLabel;
class QStackedWidget;

/// The Zelto Mode board: a header, then one coloured block per topic and a New Topic tile, or a
/// start page while no project is open.
class TopicBoardView : public QWidget {
    Q_OBJECT
public:
    /// Names and failures are asked and shown through `prompter` (not owned).
    TopicBoardView(TopicBoardModel &model, Prompter &prompter, QWidget *parent = nullptr);

Q_SIGNALS:
    void zeltoDriveRequested();
    void openProjectRequested();

public:
    /// How many tiles fit side by side in a board `width` pixels wide.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void placeTiles();
    void showMenu(const QString &topic, const QPoint &globalPos);

    TopicBoardModel &m_model;
    Prompter &m_prompter;
    QLabel *m_project;
    QStackedWidget *m_body;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    /// What the tiles show now; a sync that would show the same builds nothing.
    struct Shown {
        bool open = false;
        QString projectName;
        QList<TopicBlock> topics;
        QString selected;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
    bool m_stale = false; ///< a change arrived while the board was hidden
    int m_columns = 0; ///< the columns the tiles are placed in now
};
