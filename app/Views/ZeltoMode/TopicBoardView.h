#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QStackedWidget;
class TopicBoardModel;

/// The Zelto Mode board: a header, then one coloured block per topic and a New Topic tile, or a
/// start page while no project is open.
class TopicBoardView : public QWidget {
    Q_OBJECT
public:
    TopicBoardView(TopicBoardModel &model, QWidget *parent = nullptr);

Q_SIGNALS:
    void zeltoDriveRequested();
    void openProjectRequested();

private:
    void sync();
    void askNewTopic();
    void showMenu(const QString &topic, const QPoint &globalPos);

    TopicBoardModel &m_model;
    QLabel *m_project;
    QStackedWidget *m_body;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
};
