#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;
class QToolButton;

/// A grid of large tiles, each a symbol over a name, that fills as many columns as fit (each
/// column 150 to 200 pixels wide). Shows the categories or the templates of one category in the
/// create-spec dialog; at most one tile is marked as chosen, and it is the checked one of the set.
class SpecTileGrid : public QWidget {
    Q_OBJECT
public:
    struct Tile {
        QString id;
        QString name;
        QString iconName;
    };

    /// `tileHeight` and `iconSize` set the look: categories are taller, with bigger symbols.
    SpecTileGrid(int tileHeight, int iconSize, QWidget *parent = nullptr);

    void setTiles(const QList<Tile> &tiles);
    /// Marks the tile of `id`; an id that no tile has marks none.
    void setChosen(const QString &id);
    QToolButton *tileButton(const QString &id) const;

Q_SIGNALS:
    void tileClicked(const QString &id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void restyle();

    int m_tileHeight;
    int m_iconSize;
    int m_columns = 0;
    QGridLayout *m_layout;
    QList<std::pair<QString, QToolButton *>> m_buttons;
    QString m_chosen;
};
