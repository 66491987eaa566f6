#pragma once

#include <QWidget>

class Prompter;
class QGridLayout;
class QLabel;
class QStackedWidget;
class TopicBoardModel;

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

private:
    void sync();
    void showMenu(const QString &topic, const QPoint &globalPos);

    TopicBoardModel &m_model;
    Prompter &m_prompter;
    QLabel *m_project;
    QStackedWidget *m_body;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
};
