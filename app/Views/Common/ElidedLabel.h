#pragma once

#include <QLabel>

/// Plain text cut to at most `maxLines` lines with an ellipsis, recut whenever the label's width
/// changes. Outside text such as git's own error output can be any length and hold any number of
/// lines; a fixed-height card would otherwise show an arbitrary slice of it.
class ElidedLabel final : public QLabel {
public:
    /// One line joins the text's lines with spaces and cuts where `mode` says; several lines wrap
    /// at word boundaries and the last one shown ends in an ellipsis when text is left over.
    ElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }

    /// What the label shows for `text` in `width` pixels of `font`.
    static QString fitted(const QString &text, const QFont &font, int width, int maxLines, Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();

    int m_maxLines;
    Qt::TextElideMode m_mode;
    QString m_full;
};
