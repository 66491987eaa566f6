#pragma once

#include "Models/FileItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class Prompter;
class RepositoryViewModel;

/// One topic of the board: a top-level folder of the project.
struct TopicBlock {
    QString name;
    int fileCount = 0;
    QString color; ///< "#RRGGBB" from the palette
    QString icon;  ///< symbol name
    QString path;
    bool operator==(const TopicBlock &) const = default;
};

/// The Zelto Mode board over the window's repository view model: its topics follow the file
/// tree (which the folder watcher refreshes), and topics are created, renamed and removed as
/// folders at the project's root. File work runs off the UI thread.
class TopicBoardModel : public QObject {
    Q_OBJECT
public:
    explicit TopicBoardModel(RepositoryViewModel &repository, QObject *parent = nullptr);

    static QList<TopicBlock> topicsFrom(const QList<FileItem> &tree);
    static QString colorFor(const QString &name);
    /// The colour of the text on a tile of `background` ("#RRGGBB"): white or near-black,
    /// whichever stands out more, so a light tile gets dark text in either theme.
    static QString inkOn(const QString &background);
    /// How far apart two colours are for the eye, as the contrast ratio of their relative
    /// luminances (1 to 21).
    static double contrast(const QString &a, const QString &b);
    static QString iconFor(const QString &name);
    /// Why `name` cannot be a topic; empty when it can. Topics stay directly inside the project.
    static QString nameProblem(const QString &name);

    bool hasProject() const;
    QString projectName() const;
    QList<TopicBlock> topics() const;
    QString selectedTopic() const { return m_selected; }
    void select(const QString &name);

    /// Each reports a failure through failed(); success shows once the tree is refreshed.
    void createTopic(const QString &name);
    void renameTopic(const QString &from, const QString &to);
    /// Moves the topic's folder to the desktop's trash (nothing is destroyed).
    void removeTopic(const QString &name);
    /// Ask `prompter` for the name and then create or rename; a cancel or a blank new name
    /// changes nothing.
    void askNewTopic(Prompter &prompter);
    void askRenameTopic(Prompter &prompter, const QString &name);

Q_SIGNALS:
    void changed();
    void failed(const QString &title, const QString &message);

private:
    void runFileWork(const QString &failureTitle, std::function<QString()> work);

    RepositoryViewModel &m_repository;
    QString m_selected;
};
